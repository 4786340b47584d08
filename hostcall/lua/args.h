// Reading script arguments. Lua 5.1 raises errors with longjmp, which skips
// C++ destructors: a script function keeps no object with a destructor alive
// while it calls Lua. It reads its arguments with these helpers, calls the
// core (which may use RAII freely) to fill a plain record, and pushes the
// result. No function raises a Lua error; there is no type checking.
#pragma once

extern "C" {
#include <lua.h>
}

#include <climits>

namespace hc {

// A Lua number as an integer of [lo, hi]: truncated toward zero, clamped at
// the ends (so 1e300 is hi and -5 is lo for an unsigned range); NaN is 0,
// or lo when 0 lies outside.
constexpr long long clamp_number(double v, long long lo, long long hi)
{
    if (v != v) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(v);
}

// The text at idx (a number is converted), or null when the argument is
// missing, nil or of another type.
inline const char *arg_text(lua_State *L, int idx) { return lua_tolstring(L, idx, nullptr); }

// The number at idx as a C integer; a missing argument or one that is not a
// number reads as 0.
inline int arg_int(lua_State *L, int idx)
{
    return static_cast<int>(clamp_number(lua_tonumber(L, idx), INT_MIN, INT_MAX));
}
inline unsigned arg_uint(lua_State *L, int idx)
{
    return static_cast<unsigned>(clamp_number(lua_tonumber(L, idx), 0, UINT_MAX));
}

// Whether the argument counts as given: a text or a number.
inline bool arg_present(lua_State *L, int idx) { return lua_isstring(L, idx) != 0; }

}  // namespace hc
