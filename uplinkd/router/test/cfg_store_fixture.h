// Test fixture for the UCI readers and writers: a scratch configuration
// directory with package files written by the test, and fake commands that
// record every command instead of running it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/zkuci.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"
#include "uplinkd/router/cfg.h"

namespace cfgtest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        zkuci_set_config_dir(dir_.c_str());
        g_status_oam = 0;
    }
    void TearDown() override
    {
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
    void exit_with(const std::string &program, std::initializer_list<int> st)
    {
        for (int s : st) cmds_.once({program}, {s, ""});
    }
    std::vector<rt::CommandCall> commands() const { return cmds_.calls(); }
    std::vector<std::string> command_lines() const { return cmds_.lines(); }

    rt::FakeCommands cmds_;
    rt::ScratchDir scratch_{"uplinkd_cfg"};
    const std::string dir_ = scratch_.path();
};

}  // namespace cfgtest
