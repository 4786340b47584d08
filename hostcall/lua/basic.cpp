// The small script functions: sleep, clocks, a path test, and the password
// unscrambling.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <ctime>

#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"
#include "platform/fixed_text.h"

#ifndef HOSTCALL_DECRYPT_SHIFT
#error "HOSTCALL_DECRYPT_SHIFT is set by the build"
#endif
// The build's shift must be between 1 and 25; this is checked at compile time.
static_assert(HOSTCALL_DECRYPT_SHIFT >= 1 && HOSTCALL_DECRYPT_SHIFT <= 25, "the shift is a whole number of places");

int info_lua_usleep(lua_State *L)
{
    // Reads the last argument on the stack. Zero, a missing argument or a non-number skips the
    // sleep, and nothing is returned either way.
    unsigned us = hc::arg_uint(L, -1);
    if (us != 0) ::usleep(us);
    return 0;
}

int info_lua_time(lua_State *L)
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds plus the nanosecond fraction: 5 s and 250000000 ns give 5.25.
    lua_pushnumber(L, static_cast<lua_Number>(ts.tv_sec) + static_cast<lua_Number>(ts.tv_nsec) / 1e9);
    return 1;
}

int info_lua_uptime(lua_State *L)
{
    struct sysinfo si;
    // On failure no value is returned, so the script receives nil.
    if (::sysinfo(&si) != 0) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(si.uptime));
    return 1;
}

int info_lua_access(lua_State *L)
{
    const char *path = hc::arg_text(L, -1);
    // A missing or empty path returns nothing; otherwise 0 means the path exists and -1 that it
    // does not.
    if (!path || !*path) return 0;
    lua_pushnumber(L, ::access(path, F_OK) == 0 ? 0 : -1);
    return 1;
}

int decrypt_pwd(lua_State *L)
{
    const char *text = hc::arg_text(L, -1);
    if (!text) return 0;
    char in[1024];
    char out[1024];
    // The text is copied into a local buffer, then shifted back by the build's shift into out.
    platform::fixed_copy(in, text);
    shift_text(in, -HOSTCALL_DECRYPT_SHIFT, out);
    lua_pushstring(L, out);
    return 1;
}
