// IPTV, carried by a second, bridged connection of the WAN service, and the
// smart QoS switch: how the agent applies what the scripts sent it.
#pragma once

#include "platform/buffer.h"

namespace hc {

// The IPTV connection's object: bridged, tagged with vlan_id when vlan_mode
// is not 0, bound to LAN port lan_port (none when 0 or above 12), marked
// "isIptvWan": 1. Not ok() when memory ran out.
platform::Buffer iptv_object(int vlan_mode, int vlan_id, int lan_port);

// platform_set_iptv_cfg: enable 1 creates or replaces the IPTV connection,
// enable 0 deletes it, anything else does nothing. Returns 1 (-1 only for an
// object that would not fit, logged).
int apply_iptv_cfg(int enable, int vlan_mode, int vlan_id, int lan_port);
// platform_set_smart_qos_cfg: 0 when the smart_qos service took the setting,
// else -1.
int apply_smart_qos_cfg(int enable, int mode);

}  // namespace hc
