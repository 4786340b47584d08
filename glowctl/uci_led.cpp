// The LED sections of UCI's "system" package, written and applied by
// restarting the LED service.
#include "glowctl/uci_led.h"

#include "glowctl/sys.h"
#include "platform/zkuci.h"

void uci_led_commit()
{
    run_shell("uci commit system");
    run_shell("/etc/init.d/led restart");
}

void uci_led_static(const char *led, bool on)
{
    zkuci_del_section("system", led);
    zkuci_add_section("system", "led", led);
    zkuci_set("system", led, "name", led);
    zkuci_set("system", led, "sysfs", led);
    if (on) {
        zkuci_set("system", led, "trigger", "default-on");
    } else {
        zkuci_set("system", led, "trigger", "none");
        zkuci_set_int32(0, "system", led, "default");
    }
    uci_led_commit();
}

void uci_led_blink(const char *led, int ms)
{
    zkuci_del_section("system", led);
    zkuci_add_section("system", "led", led);
    zkuci_set("system", led, "name", led);
    zkuci_set("system", led, "sysfs", led);
    zkuci_set("system", led, "trigger", "timer");
    zkuci_set_int32(ms, "system", led, "delayon");
    zkuci_set_int32(ms, "system", led, "delayoff");
    uci_led_commit();
}
