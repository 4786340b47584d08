// A scratch root for the library's fixed paths (hc_test::Root) with agentsim
// on its agent socket (/tmp/mqtt_ext_if.sock there): the base of tests that
// talk to the agent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "hostcall/test/hc_test.h"
#include "tests/support/agentsim.h"

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.ok()); }

    // Starts agentsim with these extra arguments.
    bool start(const std::vector<std::string> &args = {}) { return sim_.start(socket_, args); }
    // A file for agentsim's --replies.
    std::string replies(std::string_view text)
    {
        root_.write("/replies", std::string(text));
        return root_.file("/replies");
    }

    hc_test::Root root_;
    std::string socket_ = root_.file("/tmp/mqtt_ext_if.sock");
    rt::AgentSim sim_;
};
