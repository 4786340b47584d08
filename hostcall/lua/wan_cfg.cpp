// Script functions that hand the WAN, IPTV and smart QoS settings to the
// cloud agent.
#include "hostcall/core/wan_cfg.h"
#include "hostcall/core/agent_client.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"

int set_wan_cfg(lua_State *L)
{
    hc::WanArgs args{};
    for (int i = 1; i < 8; ++i) {
        args.text[i] = hc::arg_text(L, i);
        args.number[i] = hc::arg_uint(L, i);
    }
    hc::set_wan_cfg(args);
    return 0;
}

int lua_set_iptv_cfg(lua_State *L)
{
    const hc::agent::IptvCfg cfg{hc::arg_int(L, 1), hc::arg_int(L, 2), hc::arg_int(L, 3), hc::arg_int(L, 4)};
    if (hc::agent::send_iptv_cfg(cfg) != hc::agent::kOk) HC_ERR("Error: Failed to send IPTV config to MQTT process\n");
    return 0;
}

int lua_set_smart_qos_cfg(lua_State *L)
{
    const hc::agent::SmartQosCfg cfg{hc::arg_int(L, 1), 0};
    if (hc::agent::send_smart_qos_cfg(cfg) != hc::agent::kOk)
        HC_ERR("Error: Failed to send Smart QoS config to MQTT process\n");
    return 0;
}
