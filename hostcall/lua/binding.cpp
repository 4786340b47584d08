// The script's cloud binding.
#include "hostcall/core/binding.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"

int platform_lua_bind_mqtt_user_mng(lua_State *L)
{
    // Argument 1 must be a number (a numeric text also passes). Otherwise the script gets the
    // failure text rather than a Lua error.
    if (!lua_isnumber(L, 1)) {
        HC_ERR("Error param mqtt_state\r\n");
        lua_pushstring(L, "bind failed");
        return 1;
    }
    const int state = hc::arg_int(L, 1);
    hc::BindTexts t{};
    // State 0 passes empty texts to the core. Any other state needs arguments 2 to 6 all given as
    // text or number, or it fails before the core is called.
    if (state != 0) {
        t = {hc::arg_text(L, 2), hc::arg_text(L, 3), hc::arg_text(L, 4), hc::arg_text(L, 5), hc::arg_text(L, 6)};
        if (!t.server || !t.user_id || !t.timestamp || !t.group_name || !t.topic) {
            HC_ERR("Error param server info\r\n");
            lua_pushstring(L, "bind failed");
            return 1;
        }
    }
    lua_pushstring(L, hc::bind_and_wait(state, t));
    return 1;
}
