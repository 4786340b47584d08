// Script functions of the status pages: system load, the WAN port and the
// WAN and wireless throughput.
#include <cstdio>

#include "hostcall/core/rates.h"
#include "hostcall/core/stats.h"
#include "hostcall/include/hostcall.h"

extern "C" {
#include <lua.h>
}

int get_sys_info(lua_State *L)
{
    hc::SysInfo info;
    hc::read_sys_info(info);
    return add_sys_info_to_lua(L, info.cpu_usage, info.memory_usage, info.memory_free, info.uptime);
}

int lua_get_wan_port(lua_State *L)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", hc::get_wan_port_number());
    lua_pushstring(L, text);
    return 1;
}

int platform_get_wan_speed(lua_State *L)
{
    hc::WanRates r;
    hc::sample_wan_rates(r);
    lua_pushnumber(L, r.tx);
    lua_pushnumber(L, r.rx);
    return 2;
}

int platform_get_wlan_speed(lua_State *L)
{
    hc::WlanRates r;
    hc::sample_wlan_rates(r);
    lua_pushnumber(L, r.rx_24g);
    lua_pushnumber(L, r.tx_24g);
    lua_pushnumber(L, r.rx_5g);
    lua_pushnumber(L, r.tx_5g);
    return 4;
}
