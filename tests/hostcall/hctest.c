/* Test-only Lua module (never shipped): reaches exported C functions of the
   hostcall.so that `require "hostcall"` loaded, so scripts can check the log
   and the result-table builders of the very binary that ships.

     require "hostcall"
     local hctest = require "hctest"
     hctest.bind(HOSTCALL_SO)          -- path of the loaded module
     hctest.log(3, "text\n")           -- lua_c_log("%s", "text\n")
     local t = hctest.call("add_family_info_to_lua", 1, 0, 7, "kids")
     local rc, reply = hctest.agent_send(20, "", true)   -- mqtt_ext_client_send */
#include <dlfcn.h>
#include <lauxlib.h>
#include <lua.h>
#include <string.h>

/* The public header, compiled as the agent compiles it (C), gives the types. */
#include "hostcall/include/hostcall.h"

static void *g_module;

static void *sym(lua_State *L, const char *name)
{
    void *f = g_module ? dlsym(g_module, name) : NULL;
    if (!f) luaL_error(L, "hctest: %s is not exported by the bound module", name);
    return f;
}

static int bind(lua_State *L)
{
    const char *path = luaL_checkstring(L, 1);
    /* Already loaded by require: RTLD_NOLOAD hands back that very copy. */
    g_module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!g_module) return luaL_error(L, "hctest: %s is not loaded (%s)", path, dlerror());
    return 0;
}

static int log_entry(lua_State *L)
{
    static const char *const names[] = {"lua_log_printf", "lua_log_error", "lua_log_warning", "lua_c_log",
                                        "lua_log_detail"};
    int level = (int)luaL_checkinteger(L, 1);
    luaL_argcheck(L, level >= 0 && level <= 4, 1, "level 0-4");
    __typeof__(lua_c_log) *f = (__typeof__(lua_c_log) *)sym(L, names[level]);
    f("%s", luaL_checkstring(L, 2));
    return 0;
}

static int level_check(lua_State *L)
{
    __typeof__(lua_log_level_check) *f = (__typeof__(lua_log_level_check) *)sym(L, "lua_log_level_check");
    lua_pushinteger(L, f((int)luaL_checkinteger(L, 1)));
    return 1;
}

/* One builder call by name; the arguments after the name are passed as the
   builder takes them. Lists: call again with first = 0 and the list on top. */
static int call(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    void *f = sym(L, name);
    if (strcmp(name, "add_family_info_to_lua") == 0) {
        int first = (int)luaL_checkinteger(L, 2), index = (int)luaL_checkinteger(L, 3);
        int family = (int)luaL_checkinteger(L, 4);
        const char *family_name = luaL_checkstring(L, 5);
        if (!first) {
            luaL_checktype(L, 6, LUA_TTABLE);
            lua_pushvalue(L, 6);
        }
        ((__typeof__(add_family_info_to_lua) *)f)(L, first, index, family, family_name);
        return 1;
    }
    if (strcmp(name, "add_dns_delay_to_lua") == 0) {
        unsigned long delay = (unsigned long)luaL_checknumber(L, 2);
        return ((__typeof__(add_dns_delay_to_lua) *)f)(L, delay);
    }
    if (strcmp(name, "add_nil_table") == 0 || strcmp(name, "begin_self_diagnosis_table") == 0)
        return ((__typeof__(add_nil_table) *)f)(L);
    return luaL_error(L, "hctest: no call form for %s", name);
}

/* mqtt_ext_client_send(type, payload, #payload, want_reply ? buffer : NULL):
   the result and the reply's bytes ("" without one). */
static int agent_send(lua_State *L)
{
    typedef int (*send_fn)(int, const void *, int, void *, int *);
    static unsigned char reply[8184];
    const int type = (int)luaL_checkinteger(L, 1);
    size_t len = 0;
    const char *payload = luaL_optlstring(L, 2, "", &len);
    const int want = lua_toboolean(L, 3);
    int reply_len = 0;
    const int rc = ((send_fn)sym(L, "mqtt_ext_client_send"))(type, payload, (int)len, want ? reply : NULL, &reply_len);
    lua_pushinteger(L, rc);
    lua_pushlstring(L, (const char *)reply, want && reply_len > 0 ? (size_t)reply_len : 0);
    return 2;
}

static const luaL_Reg functions[] = {
    {"bind", bind}, {"log", log_entry},         {"level_check", level_check},
    {"call", call}, {"agent_send", agent_send}, {NULL, NULL},
};

__attribute__((visibility("default"))) int luaopen_hctest(lua_State *L)
{
    luaL_register(L, "hctest", functions);
    return 1;
}
