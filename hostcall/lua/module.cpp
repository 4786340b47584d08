// Lua 5.1 entry point of the hostcall module: one registration table built
// from functions.def, and the bodies of the functions that do nothing.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "hostcall/include/hostcall.h"
#include "hostcall/lua/registry.h"

#define HC_ROW(script, cfunc)
#define HC_NOOP(script, cfunc) \
    int cfunc(lua_State *) { return 0; }
#include "hostcall/lua/functions.def"
#undef HC_ROW
#undef HC_NOOP

#define HC_ROW(script, cfunc) {#script, cfunc},
#define HC_NOOP(script, cfunc) {#script, cfunc},
extern const luaL_Reg hc_script_functions[] = {
#include "hostcall/lua/functions.def"
    {nullptr, nullptr},
};
#undef HC_ROW
#undef HC_NOOP

int luaopen_hostcall(lua_State *L)
{
    luaL_register(L, "hostcall", hc_script_functions);
    return 1;
}
