// The script function of the firewall page.
#include "hostcall/core/firewall_cfg.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"

int set_firewall_cfg(lua_State *L)
{
    const char *args[hc::kFwArgCount];
    for (int i = 0; i < hc::kFwArgCount; ++i) args[i] = hc::arg_text(L, i + 1);
    hc::set_firewall_cfg(args);
    return 0;
}
