// What hostcall's unit tests share: a scratch directory standing in for the
// router's root, and a Lua state to call script functions and builders in.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <functional>
#include <map>
#include <string>

#include "hostcall/core/clock.h"
#include "hostcall/core/paths.h"
#include "platform/zkuci.h"
#include "tests/support/scratch_dir.h"

namespace hc_test {

// Every fixed path of the library (/tmp/..., /proc/...) lands in a scratch
// directory for the life of the object; /tmp exists in it. The UCI store is
// its /etc/config: root.write("/etc/config/network", "config device\n...").
class Root {
public:
    Root() : dir_("hostcall")
    {
        dir_.write("tmp/.keep", "");
        dir_.write("etc/config/.keep", "");
        hc_set_root(dir_.c_str());
        zkuci_set_config_dir(dir_.file("etc/config").c_str());
    }
    ~Root()
    {
        hc_set_root("");
        zkuci_set_config_dir(nullptr);
    }
    std::string file(const std::string &abs) const { return dir_.file(abs.substr(1)); }
    bool write(const std::string &abs, const std::string &text) const { return dir_.write(abs.substr(1), text); }
    std::string read(const std::string &abs) const { return dir_.read(abs.substr(1)); }
    bool exists(const std::string &abs) const { return dir_.exists(abs.substr(1)); }

private:
    rt::ScratchDir dir_;
};

// A Lua 5.1 state with the standard libraries and the hostcall module loaded
// as the global `hostcall`.
class Lua {
public:
    Lua();
    ~Lua() { lua_close(L); }
    Lua(const Lua &) = delete;
    Lua &operator=(const Lua &) = delete;

    // Runs a chunk; returns "" or the error message.
    std::string run(const std::string &chunk);
    // The table at idx as key -> value texts (nested tables as "{table}").
    std::map<std::string, std::string> strings(int idx = -1) const;

    lua_State *L;
};

// The library's clock for the life of the object: `now` is the time it
// reads, and a wait adds its seconds to it, counts in `waits` and runs
// `on_wait` (to change what the next reading sees). One at a time.
class Clock {
public:
    explicit Clock(long long start = 1700000000);
    ~Clock() { hc::set_clock(nullptr); }
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    static inline long long now = 0;
    static inline int waits = 0;
    static inline std::function<void()> on_wait;
};

}  // namespace hc_test
