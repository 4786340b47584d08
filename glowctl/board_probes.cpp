// The board probes night mode asks whether an LED would be lit; they answer
// from the status that the latest pass decided.
#include "glowctl/board_probes.h"

#include "glowctl/daemon.h"
#include "glowctl/state_files.h"

namespace {

// The status decided in the current pass.
int g_pass_status = LED_SLOW_BLINKING;

bool power_lit_not_off() { return g_pass_status != LED_KEEP_OFF; }
bool status_keep_on() { return g_pass_status == LED_KEEP_ON; }
int wan_hotplug_up() { return state_flag("/tmp/wan_hotplut_status"); }

}  // namespace

void board_probes_set_status(int status) { g_pass_status = status; }

night_probes board_probes(board_kind kind)
{
    night_probes probes{};
    switch (kind) {
    case BOARD_RT2200ACH: probes.wan_up = wan_hotplug_up; break;
    case BOARD_RT8110_4G: probes.power_lit = status_keep_on; break;
    default: probes.power_lit = power_lit_not_off; probes.internet_lit = status_keep_on;
    }
    return probes;
}
