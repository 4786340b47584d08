#include "hostcall/core/iptv_qos_cfg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hostcall/core/iptv.h"
#include "hostcall/core/wan_cfg.h"
#include "platform/fixed_text.h"
#include "platform/syswan.h"
#include "platform/ubus_call.h"

namespace hc {

platform::Buffer iptv_object(int vlan_mode, int vlan_id, int lan_port)
{
    platform_wan_cfg r;
    std::memset(&r, 0, sizeof r);
    r.ip_protocol = 3;
    r.vlan_mode = vlan_mode != 0;
    r.vid = static_cast<uint32_t>(vlan_id);
    r.prio = 1;
    r.mtu = 1500;
    r.service = 3;
    r.disable_lan_dhcp = 1;
    r.auto_dns = r.auto_dns_v6 = r.ipv6_prefix_proxy = r.dail_mode = 1;
    platform::fixed_copy(r.bind, "000000000000");
    if (lan_port >= 1 && lan_port <= 12) r.bind[lan_port - 1] = '1';
    return wan_object(r, true);
}

int apply_iptv_cfg(int enable, int vlan_mode, int vlan_id, int lan_port)
{
    const int id = judge_iptv_wan_exist();
    if (enable == 0) {
        if (id > 0) platform::syswan::del(static_cast<unsigned>(id), platform::JsonStyle::Spaced);
        return 1;
    }
    if (enable != 1) return 1;
    if (put_connection("platform_set_iptv_cfg", iptv_object(vlan_mode, vlan_id, lan_port), id, kIptvObjectLimit, 0) !=
        0)
        return -1;
    return 1;
}

int apply_smart_qos_cfg(int enable, int mode)
{
    char doc[64];
    std::snprintf(doc, sizeof doc, "{\"enable\": %d,\"mode\": %d}", enable, mode);
    return platform::ubus_call("smart_qos", "smart_qos_set", doc, nullptr) == 0 ? 0 : -1;
}

}  // namespace hc
