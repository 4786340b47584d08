// Push-button WPS: the radios' WPS state, the mesh agent's WPS state on a
// slave, its 120-second countdown, and the Wi-Fi LEDs that blink meanwhile.
#pragma once

// How long hostapd_cli waits for hostapd's reply, and the probe with it.
constexpr int kWpsProbeTimeoutMs = 10000;

// hostapd reports push-button WPS active on the interface: asked on its
// control socket, or with hostapd_cli where it has none.
bool wps_probe(const char *ifname, int timeout_ms = kWpsProbeTimeoutMs);

// The mesh agent's WPS state in /tmp/mesh_slave_wps_status: 1 PBC active,
// 2 time-out, 3 success, 4 failure, 0 anything else or no file.
int slave_wps_state();

// The 120-second WPS countdown started by push-button WPS on a mesh slave.
void wps_timer_start();
void wps_timer_stop();
bool wps_timer_running();
// Length of one countdown second; unit tests shorten it.
void wps_timer_set_tick_ms(int ms);

// Blinks both Wi-Fi LEDs (on) or hands them back (off) through their UCI
// sections. state remembers what was written: -1 undetermined, 0 off, 1 on.
void wps_wifi_blink(int &state, bool on);
