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

}  // namespace hc
