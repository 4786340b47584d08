// The agent's entry points for the WAN connection, IPTV and smart QoS.
#include "hostcall/core/wan_cfg.h"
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
