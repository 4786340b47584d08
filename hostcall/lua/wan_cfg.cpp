// Script functions that hand the WAN, IPTV and smart QoS settings to the
// cloud agent.
#include "hostcall/core/wan_cfg.h"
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
