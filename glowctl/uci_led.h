// The LED sections of UCI's "system" package, written and applied by
// restarting the LED service.
#pragma once

// The LED steadily on or off.
void uci_led_static(const char *led, bool on);
// The LED blinking with ms on and ms off.
void uci_led_blink(const char *led, int ms);
// The section `section` blinking the LED `sysfs` so, not yet committed.
void uci_led_blink_section(const char *section, const char *sysfs, int ms);
// "uci commit system" and the LED service restart, after sections changed.
void uci_led_commit();
