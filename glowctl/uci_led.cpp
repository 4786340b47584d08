// The LED sections of UCI's "system" package, written and applied by
// restarting the LED service.
#include "glowctl/uci_led.h"

#include "glowctl/sys.h"
#include "platform/zkuci.h"

namespace {

// The section rewritten from scratch, so no option of its former trigger stays.
void new_section(const char *section, const char *sysfs)
{
    zkuci_del_section("system", section);
    zkuci_add_section("system", "led", section);
    zkuci_set("system", section, "name", section);
    zkuci_set("system", section, "sysfs", sysfs);
}

}  // namespace

void uci_led_commit()
{
    run_shell("uci commit system");
    run_shell("/etc/init.d/led restart");
}

void uci_led_static(const char *led, bool on)
{
    new_section(led, led);
    if (on) {
        zkuci_set("system", led, "trigger", "default-on");
    } else {
        zkuci_set("system", led, "trigger", "none");
        zkuci_set_int32(0, "system", led, "default");
    }
    uci_led_commit();
}

void uci_led_blink_section(const char *section, const char *sysfs, int ms)
{
    new_section(section, sysfs);
    zkuci_set("system", section, "trigger", "timer");
    zkuci_set_int32(ms, "system", section, "delayon");
    zkuci_set_int32(ms, "system", section, "delayoff");
}

void uci_led_blink(const char *led, int ms)
{
    uci_led_blink_section(led, led, ms);
    uci_led_commit();
}
