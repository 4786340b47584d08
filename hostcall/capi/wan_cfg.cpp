// The agent's entry points for the WAN connection, IPTV and smart QoS.
#include "hostcall/core/wan_cfg.h"
#include "hostcall/core/iptv_qos_cfg.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

int platform_set_wan_cfg(platform_wan_cfg *cfg)
{
    if (!cfg) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::apply_wan_record(*cfg);
}

int platform_set_iptv_cfg(int enable, int vlan_mode, int vlan_id, int lan_port)
{
    return hc::apply_iptv_cfg(enable, vlan_mode, vlan_id, lan_port);
}

int platform_set_smart_qos_cfg(int enable, int mode) { return hc::apply_smart_qos_cfg(enable, mode); }
