// Test fixture for the UCI readers and writers: a scratch configuration
// directory with package files written by the test, and a command runner
// that records every command instead of running it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zkuci.h"
#include "tests/support/scratch_dir.h"
#include "uplinkd/platform_openwrt_cfg.h"

namespace cfgtest {

// A recorded invocation: the argument vector as passed to the runner, plus whatever text was
// handed to it as standard input.
struct Command {
    std::vector<std::string> argv;
    std::string input;
    // Joins the arguments with single spaces, so {"uci","commit","stun"} becomes "uci commit
    // stun"; an empty argv gives "".
    std::string line() const
    {
        std::string s;
        for (const auto &a : argv) s += (s.empty() ? "" : " ") + a;
        return s;
    }
};

class StoreTest : public ::testing::Test {
protected:
    // The recorded commands and queued statuses are function-local statics that outlive each test,
    // so they are cleared here before the recording runner is installed.
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        zkuci_set_config_dir(dir_.c_str());
        commands().clear();
        statuses().clear();
        ow_set_command_runner(&record);
        g_status_oam = 0;
    }
    void TearDown() override
    {
        // Restores the real runner and the default config directory so later tests and suites
        // start from the normal store.
        ow_set_command_runner(nullptr);
        zkuci_set_config_dir("/etc/config");
        g_status_oam = 0;
    }

    void write(const std::string &package, const std::string &text) { ASSERT_TRUE(scratch_.write(package, text)); }
    std::string file(const std::string &package) { return scratch_.read(package); }
    // The option's value, or "<missing>".
    static std::string get(const char *pkg, const char *sec, const char *opt)
    {
        char buf[512] = {};
        return zkuci_get(pkg, sec, opt, buf, sizeof buf) == 0 ? std::string(buf) : std::string("<missing>");
    }
    // Exit statuses the next runs of `program` report, in order (then 0).
    static void exit_with(const std::string &program, std::initializer_list<int> st)
    {
        for (int s : st) statuses()[program].push_back(s);
    }
    // Kept static because record is a plain function handed to ow_set_command_runner and has no
    // object to store into.
    static std::vector<Command> &commands()
    {
        static std::vector<Command> c;
        return c;
    }
    static std::vector<std::string> command_lines()
    {
        std::vector<std::string> v;
        for (const auto &c : commands()) v.push_back(c.line());
        return v;
    }

    rt::ScratchDir scratch_{"uplinkd_cfg"};
    // Declared after scratch_, so it is initialised from an already constructed scratch directory.
    const std::string dir_ = scratch_.path();

private:
    static std::map<std::string, std::deque<int>> &statuses()
    {
        static std::map<std::string, std::deque<int>> s;
        return s;
    }
    // Queues are keyed by argv[0], or by "" when argv is empty; once a program's queue runs dry,
    // every further run of it reports 0, as does any program never queued.
    static int record(std::span<const char *const> argv, std::string_view input)
    {
        Command c;
        for (const char *a : argv) c.argv.emplace_back(a);
        c.input = std::string(input);
        commands().push_back(c);
        auto &q = statuses()[c.argv.empty() ? std::string() : c.argv[0]];
        if (q.empty()) return 0;
        int st = q.front();
        q.pop_front();
        return st;
    }
};

}  // namespace cfgtest
