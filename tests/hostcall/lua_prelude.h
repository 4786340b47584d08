// The start of every Lua chunk the sandbox tests run with lua5.1: the built
// hostcall.so and the test-only hctest module on package.cpath, the test
// scripts (check.lua) on package.path, and the globals HOSTCALL_SO and
// HOSTCALL_SRC.
#pragma once

#include <cstdlib>
#include <string>

namespace hc_sandbox {

// The build tree: RT_BINARY_DIR (CTest sets it), else src/build.
inline std::string binary_dir(const std::string &src)
{
    const char *b = std::getenv("RT_BINARY_DIR");
    return b && *b ? b : src + "/build";
}

// The Lua 5.1 interpreter of the build's C library.
inline const char *lua_interpreter() { return RT_LUA51_INTERPRETER; }

// A Lua string literal (long brackets: no escapes to get wrong).
inline std::string lua_text(const std::string &s) { return "[==[" + s + "]==]"; }

inline std::string lua_prelude(const std::string &bin, const std::string &src)
{
    return "package.cpath = " + lua_text(bin + "/lib/?.so;" + bin + "/tests/lua/?.so;") + " .. package.cpath\n" +
           "package.path = " + lua_text(src + "/tests/hostcall/lua/?.lua;") + " .. package.path\n" +
           "HOSTCALL_SO = " + lua_text(bin + "/lib/hostcall.so") + "\n" + "HOSTCALL_SRC = " + lua_text(src) + "\n";
}

}  // namespace hc_sandbox
