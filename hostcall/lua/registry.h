// The module's registration table, for the test that pins its rows.
#pragma once

extern "C" {
#include <lauxlib.h>
}

// The rows of functions.def in order, then {nullptr, nullptr}.
extern const luaL_Reg hc_script_functions[];
