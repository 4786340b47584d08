// The IPTV connection of the WAN service and the VLAN ids its connections
// hold. The scanners read the service's answers as text, as the router's
// scripts do (platform/json_scan.h: first occurrence of a key, blanks
// skipped, texts cut to their field); they are pure, so tests and the fuzzer
// feed them captured output.
#pragma once

#include <string_view>

namespace hc {

// Of `ubus call syswan all` output (cut to 8191 bytes by the caller): the
// wanId of the first connection whose object, from its "wanId": on, holds
// "isIptvWan": 1; -1 when none does. A text longer than 1022 characters
// from "wanId" to the object's end is passed over, as is a wanId that is no
// whole number of 0 or more.
int iptv_wan_id(std::string_view all);

// `ubus call syswan all`, then iptv_wan_id. -1 as well when the service
// cannot be asked (logged). The IPTV readers and writers share it.
int judge_iptv_wan_exist();

// The IPTV settings the management pages show.
struct IptvInfo {
    int enable;
    int vlan_mode;
    int vlan_id;
    int wan_port;
    int lan_port;
};

// Of `ubus call syswan get` output for the IPTV connection: vlan_mode 1 when
// it holds "vlanMode": true, vlan_id its "vid" (0 when absent), lan_port the
// OR of n for every "1" at position n (from 1) among the first 12
// characters of its "bind" text. enable and wan_port are left alone.
void iptv_settings(std::string_view get, IptvInfo &info);
// Everything get_iptv_info shows: the WAN port, and the settings of the
// IPTV connection when there is one (all 0 when not, or when the service
// cannot be asked).
void read_iptv_info(IptvInfo &info);

// Whether a line of `ubus call syswan all` output gives a connection the
// VLAN id: it passes grep -E '"vid":\s*<vid>[^0-9]', and its first
// "vid": <vid> (one blank) ends there. Pure.
bool vid_line_matches(std::string_view line, unsigned vid);
// 1 when a connection of the WAN service holds the VLAN id, 0 when none
// does, -1 when the service cannot be asked (logged).
int check_wan_vid_exists(unsigned vid);

}  // namespace hc
