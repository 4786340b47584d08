// A scratch root for the library's fixed paths with agentsim on its agent
// socket (root/tmp/mqtt_ext_if.sock): the base of tests that talk to the agent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "hostcall/core/paths.h"
#include "tests/support/agentsim.h"
#include "tests/support/scratch_dir.h"

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.ok());
        ASSERT_TRUE(root_.write("tmp/.keep", ""));
        hc_set_root(root_.c_str());
    }
    void TearDown() override { hc_set_root(""); }

    // Starts agentsim with these extra arguments.
    bool start(const std::vector<std::string> &args = {}) { return sim_.start(socket_, args); }
    // A file for agentsim's --replies.
    std::string replies(std::string_view text)
    {
        root_.write("replies", text);
        return root_.file("replies");
    }

    rt::ScratchDir root_{"hc_agent"};
    std::string socket_ = root_.file("tmp/mqtt_ext_if.sock");
    rt::AgentSim sim_;
};
