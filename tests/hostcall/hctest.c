/* Test-only Lua module (never shipped): reaches exported C functions of the
   hostcall.so that `require "hostcall"` loaded, so scripts can check the log
   and the result-table builders of the very binary that ships.

     require "hostcall"
     local hctest = require "hctest"
     hctest.bind(HOSTCALL_SO)          -- path of the loaded module
     hctest.log(3, "text\n")           -- lua_c_log("%s", "text\n")
     local t = hctest.call("add_family_info_to_lua", 1, 0, 7, "kids")
     local rc, reply = hctest.agent_send(20, "", true)   -- mqtt_ext_client_send
     local rc, mac = hctest.agent_api("get_device_mac")  -- the agent's getters */
#include <dlfcn.h>
#include <lauxlib.h>
#include <lua.h>
#include <stdio.h>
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

/* Pushes a text field that may fill its width without a NUL. */
static void push_field(lua_State *L, const char *field, size_t width)
{
    lua_pushlstring(L, field, strnlen(field, width));
}

static void push_hex(lua_State *L, const unsigned char *b, size_t n)
{
    char hex[2 * 256 + 1];
    for (size_t i = 0; i < n && i < 256; ++i) snprintf(hex + 2 * i, 3, "%02x", b[i]);
    lua_pushlstring(L, hex, 2 * (n < 256 ? n : 256));
}

/* t[key] = text */
static void set_text(lua_State *L, const char *key, const char *text, size_t width)
{
    push_field(L, text, width);
    lua_setfield(L, -2, key);
}

/* The agent's C interface of device identity, mesh and binding: calls the
   exported function by name with the arguments after it, returns its result
   and then what it wrote (texts; MAC bytes as hex; a table for records). */
static int agent_api(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    void *f = sym(L, name);
    char a[256], b[256], c[256], d[256], e[256];
    memset(a, 0, sizeof a);
    int n = 0, rc;
    /* int f(void) */
    static const char *const plain[] = {"platform_judge_device_model",
                                        "platform_mib_init",
                                        "platform_delay_init",
                                        "device_get_mesh_role",
                                        "platform_judge_whether_respone_discover_packet",
                                        "platform_get_mesh_status_detail",
                                        "platform_judge_slaveDev_is_meshed",
                                        "platform_mib_unbind_cfg",
                                        NULL};
    for (int i = 0; plain[i]; ++i)
        if (strcmp(name, plain[i]) == 0) {
            lua_pushinteger(L, ((int (*)(void))f)());
            return 1;
        }
    /* int f(char *out): a text */
    static const char *const text_out[] = {"get_device_mac",
                                           "platform_get_device_mac_str",
                                           "platform_get_device_mac_str_stip",
                                           "platform_mib_get_pri_device_type",
                                           "platform_get_gw_ip",
                                           "platform_get_br_name",
                                           NULL};
    for (int i = 0; text_out[i]; ++i)
        if (strcmp(name, text_out[i]) == 0) {
            lua_pushinteger(L, ((int (*)(char *))f)(a));
            push_field(L, a, sizeof a);
            return 2;
        }
    /* int f(int *out) */
    if (strcmp(name, "platform_get_udp_role") == 0 || strcmp(name, "platform_get_wlan_init_status") == 0 ||
        strcmp(name, "platform_get_run_time_seconds") == 0 || strcmp(name, "platform_mib_get_mqtt_status") == 0) {
        lua_pushinteger(L, ((int (*)(int *))f)(&n));
        lua_pushinteger(L, n);
        return 2;
    }
    /* int f(const char *) */
    if (strcmp(name, "judge_whether_is_slave_dev") == 0 || strcmp(name, "platform_mib_bind_status_set") == 0 ||
        strcmp(name, "platform_set_project_id") == 0) {
        lua_pushinteger(L, ((int (*)(const char *))f)(luaL_optstring(L, 2, NULL)));
        return 1;
    }
    if (strcmp(name, "platform_mib_get_dev_mac") == 0) {
        rc = ((__typeof__(platform_mib_get_dev_mac) *)f)((unsigned char *)a);
        lua_pushinteger(L, rc);
        push_hex(L, (const unsigned char *)a, 6);
        return 2;
    }
    if (strcmp(name, "platform_get_device_id") == 0 || strcmp(name, "platform_mib_get_project_id") == 0) {
        int size = (int)luaL_optinteger(L, 2, 64);
        lua_pushinteger(L, ((int (*)(char *, int))f)(a, size < (int)sizeof a ? size : (int)sizeof a));
        push_field(L, a, sizeof a);
        return 2;
    }
    if (strcmp(name, "platform_mib_get_dev_detail_info") == 0) {
        int type = (int)luaL_checkinteger(L, 2);
        lua_pushinteger(L, ((__typeof__(platform_mib_get_dev_detail_info) *)f)(a, type));
        if (type == 3) push_hex(L, (const unsigned char *)a, 6);
        else push_field(L, a, sizeof a);
        return 2;
    }
    if (strcmp(name, "platform_get_device_mac_by_ipaddr") == 0) {
        lua_pushinteger(L, ((__typeof__(platform_get_device_mac_by_ipaddr) *)f)(luaL_checkstring(L, 2), a));
        push_field(L, a, sizeof a);
        return 2;
    }
    if (strcmp(name, "platform_mib_get_mqtt_info") == 0) {
        lua_pushinteger(L, ((__typeof__(platform_mib_get_mqtt_info) *)f)(&n, a, b, c, d));
        lua_createtable(L, 0, 5);
        lua_pushinteger(L, n);
        lua_setfield(L, -2, "enabled");
        set_text(L, "server", a, 64);
        set_text(L, "mac", b, 13);
        set_text(L, "device_id", c, 64);
        set_text(L, "client_name", d, 64);
        return 2;
    }
    if (strcmp(name, "platform_get_mqtt_properties") == 0) {
        char pn[32], model[32], project[32], group[64], cls[8], status[8], id[33], sn[64], sw[64], wan[64];
        unsigned char mac[6];
        rc = ((__typeof__(platform_get_mqtt_properties) *)f)(pn, mac, model, project, group, cls, status, id, sn, sw,
                                                             wan);
        lua_pushinteger(L, rc);
        lua_createtable(L, 0, 11);
        set_text(L, "device_pn_type", pn, sizeof pn);
        push_hex(L, mac, 6);
        lua_setfield(L, -2, "mac");
        set_text(L, "model", model, sizeof model);
        set_text(L, "project_id", project, sizeof project);
        set_text(L, "group_name", group, sizeof group);
        set_text(L, "device_class", cls, sizeof cls);
        set_text(L, "status", status, sizeof status);
        set_text(L, "device_id", id, sizeof id);
        set_text(L, "serial_num", sn, sizeof sn);
        set_text(L, "software_ver", sw, sizeof sw);
        set_text(L, "wan_ip", wan, sizeof wan);
        return 2;
    }
    if (strcmp(name, "mqtt_ext_mib_discover_get") == 0) {
        char model[32], path[8], ssid[128], mac[18], copy[18], pn[32];
        int port = 0, unbound = 0, setup = 0, reserved = 0;
        rc = ((__typeof__(mqtt_ext_mib_discover_get) *)f)(model, &port, path, ssid, mac, &unbound, &setup, &reserved,
                                                          copy, pn);
        lua_pushinteger(L, rc);
        lua_createtable(L, 0, 9);
        set_text(L, "model", model, sizeof model);
        lua_pushinteger(L, port);
        lua_setfield(L, -2, "port");
        set_text(L, "path", path, sizeof path);
        set_text(L, "ssid", ssid, sizeof ssid);
        set_text(L, "mac", mac, sizeof mac);
        set_text(L, "mac_copy", copy, sizeof copy);
        lua_pushinteger(L, unbound);
        lua_setfield(L, -2, "unbound");
        lua_pushinteger(L, setup);
        lua_setfield(L, -2, "setup");
        set_text(L, "device_pn_type", pn, sizeof pn);
        return 2;
    }
    if (strcmp(name, "platform_get_udp_device_info") == 0) {
        udp_device_info rec;
        memset(&rec, 0, sizeof rec);
        rec.udp_device_type = (unsigned char)luaL_optinteger(L, 2, 0);
        lua_pushinteger(L, ((__typeof__(platform_get_udp_device_info) *)f)(&rec));
        lua_pushlstring(L, (const char *)&rec, sizeof rec);
        return 2;
    }
    if (strcmp(name, "platform_get_router_info") == 0) {
        router_device_info list[8];
        memset(list, 0, sizeof list);
        rc = ((__typeof__(platform_get_router_info) *)f)(list, &n);
        lua_pushinteger(L, rc);
        lua_createtable(L, n > 0 ? n : 0, 0);
        for (int i = 0; i < n && i < 8; ++i) {
            lua_createtable(L, 0, 2);
            set_text(L, "device_mac", list[i].device_mac, sizeof list[i].device_mac);
            set_text(L, "device_ip", list[i].device_ip, sizeof list[i].device_ip);
            lua_rawseti(L, -2, i + 1);
        }
        return 2;
    }
    if (strcmp(name, "platform_mib_get_bind_cfg") == 0) {
        lua_pushinteger(L, ((__typeof__(platform_mib_get_bind_cfg) *)f)(a, b, c));
        push_field(L, a, 64);
        push_field(L, b, 64);
        push_field(L, c, 64);
        return 4;
    }
    if (strcmp(name, "platform_mib_bind_cfg") == 0) {
        char *t[5] = {a, b, c, d, e};
        for (int i = 0; i < 5; ++i) snprintf(t[i], 64, "%s", luaL_optstring(L, 3 + i, ""));
        lua_pushinteger(L, ((__typeof__(platform_mib_bind_cfg) *)f)((int)luaL_checkinteger(L, 2), a, b, c, d, e));
        push_field(L, a, 64);
        return 2;
    }
    if (strcmp(name, "mqtt_ext_client_bind_cfg") == 0) {
        lua_pushinteger(L, ((__typeof__(mqtt_ext_client_bind_cfg) *)f)(
                               (int)luaL_checkinteger(L, 2), luaL_optstring(L, 3, NULL), luaL_optstring(L, 4, NULL),
                               luaL_optstring(L, 5, NULL), luaL_optstring(L, 6, NULL), luaL_optstring(L, 7, NULL)));
        return 1;
    }
    return luaL_error(L, "hctest: no agent_api form for %s", name);
}

static const luaL_Reg functions[] = {
    {"bind", bind}, {"log", log_entry},         {"level_check", level_check},
    {"call", call}, {"agent_send", agent_send}, {"agent_api", agent_api},
    {NULL, NULL},
};

__attribute__((visibility("default"))) int luaopen_hctest(lua_State *L)
{
    luaL_register(L, "hctest", functions);
    return 1;
}
