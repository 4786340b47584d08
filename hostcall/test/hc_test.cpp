#include "hostcall/test/hc_test.h"

#include "hostcall/include/hostcall.h"

namespace hc_test {

Lua::Lua() : L(luaL_newstate())
{
    luaL_openlibs(L);
    luaopen_hostcall(L);
    lua_pop(L, 1);
}

std::string Lua::run(const std::string &chunk)
{
    if (luaL_dostring(L, chunk.c_str()) == 0) return "";
    std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
    lua_pop(L, 1);
    return err;
}

std::map<std::string, std::string> Lua::strings(int idx) const
{
    std::map<std::string, std::string> out;
    if (!lua_istable(L, idx)) return out;
    int t = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        // Keys must be texts, not numbers that look like them.
        std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "<non-string key>";
        out[key] = lua_istable(L, -1)               ? "{table}"
                   : lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                    : "<non-string>";
        lua_pop(L, 1);
    }
    return out;
}

Clock::Clock(long long start)
{
    now = start;
    waits = 0;
    on_wait = nullptr;
    static const hc::Clock kFake{[] { return now; },
                                 [](unsigned seconds) {
                                     now += seconds;
                                     ++waits;
                                     if (on_wait) on_wait();
                                 }};
    hc::set_clock(&kFake);
}

}  // namespace hc_test
