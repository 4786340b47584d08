// What hostcall's unit tests share: a scratch directory standing in for the
// router's root, and a Lua state to call script functions and builders in.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    // False when the scratch directory or its /tmp and /etc/config could not be made.
    bool ok() const { return dir_.exists("tmp/.keep") && dir_.exists("etc/config/.keep"); }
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
    // A list (a table of entry tables) as key -> entry texts.
    std::map<std::string, std::map<std::string, std::string>> entries(int idx = -1) const;

    lua_State *L;
};

// The library's clocks for the life of the object: time stands where the test
// sets it (the monotonic and the wall reading alike) and moves only by sleeps
// (recorded, returning at once, then `on_wait` runs so a test can change what
// the next reading sees) and by the step added after each reading. Safe from
// any thread. One at a time.
class Clock {
public:
    explicit Clock(int64_t start = 1700000000) : now_(start)
    {
        hc::set_clock_hooks({.now = [](void *c) { return static_cast<Clock *>(c)->read(); },
                             .wall = [](void *c) { return static_cast<Clock *>(c)->read(); },
                             .sleep = [](unsigned s, void *c) { static_cast<Clock *>(c)->slept(s); },
                             .ctx = this});
    }
    ~Clock() { hc::set_clock_hooks({}); }
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    int64_t now() const { return now_; }
    void set(int64_t now) { now_ = now; }
    void advance(int64_t seconds) { now_ += seconds; }
    // Seconds that pass after every reading (0 by default).
    void set_step(int64_t seconds) { step_ = seconds; }
    // Every sleep so far, in seconds, in order.
    std::vector<unsigned> sleeps() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return sleeps_;
    }
    std::function<void()> on_wait;

private:
    int64_t read() { return now_.fetch_add(step_.load()); }
    void slept(unsigned s)
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            sleeps_.push_back(s);
            now_ += s;
        }
        if (on_wait) on_wait();
    }
    std::atomic<int64_t> now_;
    std::atomic<int64_t> step_{0};
    mutable std::mutex mu_;
    std::vector<unsigned> sleeps_;
};

// The i-th of the maker's cloud host names the build was given (the build
// option HOSTCALL_CLOUD_API_HOSTS); "" beyond the last.
std::string cloud_host(std::size_t i);

// What `ubus call syswan all` prints, as the ubus client lays it out: each
// connection is its quoted id and an object opening with its "wanId", then
// `members` as given (indentation and all); the listing wraps them.
std::string syswan_connection(int id, const std::string &members);
std::string syswan_all(std::initializer_list<std::string> connections);

// em.topology_show get as the ubus client prints it: this router first.
std::string topology(std::initializer_list<const char *> macs);
// luci-rpc getDHCPLeases: (MAC, address) per lease.
std::string leases(std::initializer_list<std::pair<const char *, const char *>> l);
// tmgr all: (host name, address) per client.
std::string tmgr(std::initializer_list<std::pair<const char *, const char *>> clients);

// MD5 of text in lower-case hex, by OpenSSL: what the library's own digest
// is checked against.
std::string md5_hex(const std::string &text);

// Whether log holds the error report "[func][<line>] message" (HC_ERR's
// form), whatever the line number.
bool has_report(const std::string &log, const std::string &func, const std::string &message);

}  // namespace hc_test
