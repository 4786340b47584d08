// The one-second pass: decides what the status LED shows from the mesh, WPS,
// WAN, bridge and factory-reset state, and applies it with night mode.
#include "glowctl/daemon.h"

#include "glowctl/board_probes.h"
#include "glowctl/brightness.h"
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/state_files.h"
#include "glowctl/sys.h"
#include "glowctl/uci_led.h"
#include "glowctl/wps.h"
#include "platform/zkuci.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char *status_name(int s)
{
    switch (s) {
    case LED_SLOW_BLINKING: return "LED_SLOW_BLINKING";
    case LED_FAST_BLINKING: return "LED_FAST_BLINKING";
    case LED_KEEP_ON: return "LED_KEEP_ON";
    case LED_KEEP_OFF: return "LED_KEEP_OFF";
    default: return nullptr;
    }
}

void status_pattern_apply(int status, bool with_power, bool others_off)
{
    if (with_power && status != LED_KEEP_OFF) uci_led_static("led_power", true);
    switch (status) {
    case LED_SLOW_BLINKING:
        glow_log(LOG_INFO, "set led LED_SLOW_BLINKING");
        uci_led_blink("led_internet", 1000);
        break;
    case LED_FAST_BLINKING:
        glow_log(LOG_INFO, "set led LED_FAST_BLINKING");
        uci_led_blink("led_internet", 50);
        break;
    case LED_KEEP_ON:
        glow_log(LOG_INFO, "set led LED_KEEP_ON");
        uci_led_static("led_internet", true);
        break;
    case LED_KEEP_OFF:
        glow_log(LOG_INFO, "set led LED_KEEP_OFF");
        if (with_power) uci_led_static("led_power", false);
        uci_led_static("led_internet", false);
        break;
    default:
        if (others_off) {
            glow_log(LOG_INFO, "unknown led status, set led LED_KEEP_OFF");
            uci_led_static("led_internet", false);
        } else {
            glow_log(LOG_INFO, "unknown led status, set led LED_SLOW_BLINKING");
            uci_led_blink("led_internet", 1000);
        }
    }
}

void power_pattern_apply(int status)
{
    const char *name = status_name(status);
    glow_log(LOG_INFO, "set led %s", name ? name : "LED_SLOW_BLINKING");
    switch (status) {
    case LED_KEEP_ON: uci_led_static("led_power", true); break;
    case LED_KEEP_OFF: uci_led_static("led_power", false); break;
    case LED_FAST_BLINKING: uci_led_blink("led_power", 50); break;
    default: uci_led_blink("led_power", 1000);
    }
}

bool bridge_ok()
{
    if (zkuci_get_int32("device_mode_manager", "device_mode_manager", "mode") != 1) return false;
    if (zkuci_get_int32("custom", "custom_page", "bridge_mode_open_lan_dhcpclient") != 1) return false;
    if (!state_file_exists("/tmp/bridge_mgmt_dhcpc_filter.ready")) return false;
    char ip[64];
    if (!first_line("/tmp/lan_dhcpc_ip.txt", ip, 63) || ip[0] == '\0' || strcmp(ip, "0.0.0.0") == 0) return false;
    in_addr a;
    return inet_pton(AF_INET, ip, &a) == 1;
}

void monitor_block_step(daemon_state &d, bool night, bool all_off, int64_t now_s)
{
    const bool block = night || all_off;
    if (static_cast<int>(night) != d.prev_night || static_cast<int>(block) != d.prev_block) {
        if (monitor_board(d.kind)) {
            if (block) {
                int ret = run_shell("monitor_lan_led stop");
                glow_log(LOG_INFO, "led_block edge: run 'monitor_lan_led stop', night=%d all_leds_off=%d ret=%d",
                         night ? 1 : 0, all_off ? 1 : 0, ret);
            } else {
                int ret = run_shell("monitor_lan_led start");
                glow_log(LOG_INFO, "led_block edge: run 'monitor_lan_led start', ret=%d", ret);
            }
        } else {
            glow_log(LOG_INFO, "led_block edge: skip monitor_lan_led control on board=%s", d.board);
        }
        d.prev_night = night;
        d.prev_block = block;
        d.refresh = true;
    } else {
        d.refresh = false;
    }
    if (block && monitor_board(d.kind) &&
        (now_s <= 0 || d.last_monitor_check <= 0 || now_s - d.last_monitor_check >= 10)) {
        d.last_monitor_check = now_s;
        if (run_shell("ps | grep -q '[m]onitor_lan_led.sh'") == 0) {
            run_shell("monitor_lan_led stop");
            glow_log(LOG_INFO, "led_block periodic(10s): detected monitor_lan_led.sh running, stop it");
        }
    }
}

}  // namespace

void glow_pass(daemon_state &d, int64_t now_s)
{
    // 1. Night mode and the all-off setting.
    bool all_off = false, night = false;
    if (d.led_policy()) {
        all_off = zkuci_get_int32("glowctl", "night_mode", "all_leds_off_enable") == 1;
        {
            std::lock_guard<std::mutex> g(g_night_lock);
            if (g_night) {
                const int run = night_should_run(g_night);
                if (run && !g_night->active) night_activate(g_night);
                else if (!run && g_night->active) night_deactivate(g_night);
                night = g_night->active;
            }
        }
        monitor_block_step(d, night, all_off, now_s);
    }

    // 2. Mesh settings.
    const int mesh_switch = zkuci_get_int32("easymesh", "easymesh_default", "mesh_switch");
    const int mesh_mode = zkuci_get_int32("easymesh", "easymesh_default", "mesh_mode");

    // 3. WPS reported by the mesh agent on a slave.
    const int slave = slave_wps_state();
    if (slave == 1 && d.wps_slave != 1) wps_timer_start();
    if (slave != 1 && d.wps_slave == 1) wps_timer_stop();
    d.wps_slave = slave;

    // 4. Push-button WPS on the radios.
    const bool radio0 = wps_probe("default_radio0");
    const bool radio1 = wps_probe("default_radio1");
    const bool started = (radio0 && !d.prev_radio0) || (radio1 && !d.prev_radio1);
    const bool ended = (!radio0 && d.prev_radio0) || (!radio1 && d.prev_radio1);
    if (started) d.wps_latch = true;
    else if (ended) d.wps_latch = false;

    // 5. Status.
    int status;
    if (mesh_switch == 1 && mesh_mode != 0) {
        if (mesh_mode == 1) {
            char line[32];
            const bool connected = first_line("/tmp/mesh_status", line, 31) && strcmp(line, "connected") == 0;
            if (sta_present("em_bh_2g_sta") || sta_present("em_bh_5g_sta") || connected) status = LED_KEEP_ON;
            else status = d.wps_slave == 1 ? LED_FAST_BLINKING : LED_SLOW_BLINKING;
        } else {
            status = d.prev_status;
        }
    } else if (d.wps_latch) {
        status = LED_FAST_BLINKING;
    } else {
        status = state_flag("/tmp/wan_status") == 1 ? LED_KEEP_ON : LED_SLOW_BLINKING;
    }

    // 6. A valid bridge-mode address lights the status LED.
    const bool bridge = bridge_ok();
    if (bridge && !d.wps_latch && d.wps_slave != 1) status = LED_KEEP_ON;

    // 7. Factory reset.
    char reset[16];
    int reset_flag = 0;
    const bool factory_reset =
        first_line("/tmp/factory_reset", reset, 15) && sscanf(reset, "%d", &reset_flag) == 1 && reset_flag == 1;
    if (factory_reset) status = LED_KEEP_OFF;

    // 8. Apply.
    if (all_off) {
        if (d.prev_force_off != 1) glow_log(LOG_INFO, "all_leds_off: enter persistent force off");
        led_all_off();
        d.prev_status = status;
        d.prev_force_off = 1;
        wps_wifi_blink(d.wifi_blink, false);
    } else {
        const bool leaving = d.prev_force_off == 1;
        if (leaving) {
            glow_log(LOG_INFO, "all_leds_off: exit persistent force off");
            brightness_release_force_off();
            d.refresh = true;
            d.prev_status = -1;
        }
        // A factory reset keeps the LED off here too, as on every other board.
        if (d.kind == BOARD_RT8110_4G_H1)
            status = !factory_reset && (state_flag("/tmp/wan_status") == 1 || bridge) ? LED_KEEP_ON : LED_KEEP_OFF;
        // Night mode first: an LED it releases must be off the dimming engine
        // before the pattern below hands it back to its UCI trigger, or the
        // engine's next "0" makes the kernel drop that trigger again.
        if (d.led_policy()) {
            board_probes_set_status(status);
            night_apply(night);
        }
        switch (d.kind) {
        case BOARD_RT8100AC:
        case BOARD_RT8110_4G_H2:
        case BOARD_RT8110_4G_H3:
            if (leaving || status != d.prev_status || d.refresh) status_pattern_apply(status, true, false);
            break;
        case BOARD_RT8110_4G:
            if (leaving || status != d.prev_status || d.refresh) power_pattern_apply(status);
            break;
        case BOARD_RT8110_4G_H1:
            if (status != d.prev_status || d.refresh) status_pattern_apply(status, false, true);
            break;
        default: break;
        }
        d.prev_status = status;
        const bool blink = d.kind == BOARD_RT2200ACH &&
                           zkuci_get_int32("custom", "custom_page", "wps_wifi_led_blink") == 1 &&
                           (radio0 || radio1 || d.wps_slave == 1);
        wps_wifi_blink(d.wifi_blink, blink);
        d.prev_force_off = 0;
    }
    d.prev_radio0 = radio0;
    d.prev_radio1 = radio1;
}
