// Joining routers to the mesh. Cloud-assisted pairing goes through the agent:
// it scans for routers that advertise themselves, adds the one the user picks
// as a mesh agent and reports the outcome. WPS pairing is the mesh service's;
// its outcome is read from hostapd and kept in /tmp/wps_status. The router's
// own pairing data travels in a vendor element of its 2.4 GHz beacons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hostcall/core/agent_msg.h"
#include "hostcall/include/hostcall.h"

namespace hc {

// The agent's scan result (type 20) into out: 0 (also for a late reply: no
// agents), -1 when the request failed or more than 16 were announced.
int get_scan_result(scan_result_info &out);
// Scanned routers as the scripts see them.
struct ScanEntry {
    char mac[13];   // 12 lower-case hex digits
    char ssid[38];  // the SSID field's text
};
struct ScanTable {
    int count;
    ScanEntry entries[MAX_ROUTER_NUM];
};
// A scan result as the scripts see it. Pure.
void scan_table_from(const scan_result_info &scan, ScanTable &out);
// The scan result for a script, after which the advertised element is
// cleared. 0, or -1 (logged) when the request failed.
int read_scan_table(ScanTable &out);

// Types 21 and 24 with a MAC text ("aa:bb:cc:dd:ee:ff", at most 17
// characters are sent). 0, or -1. Deleting waits 3 s after the agent took it.
int add_agent(const char *mac);
int del_agent(const char *mac);
// What a script's MAC argument becomes for the agent: a text of exactly 12
// characters gets a ':' after each pair; any other length is the empty text.
// Lower case. The agent gets it as a frame's payload, never as shell text.
void agent_mac_text(const char *arg, char (&out)[18]);

// The pair result (type 23): status "pairing", "success", "timeout" or
// "failed" (no reply at all: "timeout"); the MAC as received, cut to 17
// characters, lower case, without separators when it has 17. 0, or -1 when
// the request failed.
int get_pair_result(char (&mac)[18], char (&status)[8]);
// The same from a reply (answered false: the request failed). Pure.
void pair_result_from(bool answered, const agent::PairResult &r, char (&mac)[18], char (&status)[8]);

// WPS: the mesh service starts it; returns the command's status.
int trigger_wps(bool controller);
// /tmp/wps_status: 0 under way ("start" or unreadable), 1 success, 2 failed.
int read_wps_status();
// hostapd's "Status" and "Last WPS result" values as an outcome: 0 under way
// (Active, Overlap), 1 success (Disabled after Success), 2 failed. Pure.
int wps_outcome(std::string_view status, std::string_view last_result);
// Decides the WPS outcome for the router with that MAC (found in the mesh
// topology: success) from hostapd, and records success or failure in
// /tmp/wps_status.
int wps_status(const char *mac);

// An SSID's longest length in bytes.
constexpr std::size_t kSsidMax = 32;
// The 5 GHz SSID (up to 32 bytes, NUL-terminated) and the MAC of vap8.
void wlan_ssid(char (&ssid)[kSsidMax + 1], uint8_t (&mac)[6]);
// The vendor element for the beacons as the driver takes it: the decimal
// values of length 54, the Wi-Fi Alliance OUI, type 0x16 and the 50 data
// bytes, separated by single blanks. Pure.
void vendor_element_text(const uint8_t *data, char (&out)[256]);
// Installs the element (one retry a second later) and persists it.
void set_vendor_element(const uint8_t *data);

}  // namespace hc
