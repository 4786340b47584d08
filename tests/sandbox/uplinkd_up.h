// uplinkd up in a fresh sandbox for every test: the base of the agent's
// end-to-end tests. Each test starts from fresh ports, a fresh router
// configuration and a fresh agent, and the agent is stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/sandbox/sandbox.h"
#include "tests/support/json_reader.h"

#ifndef RT_E2E_BINARY_DIR
#error "RT_E2E_BINARY_DIR is set by the build: the build whose programs are tested"
#endif

namespace rt {

// A program of the build under test: RT_BINARY_DIR names another build.
inline std::string program_path(const char *name)
{
    const char *dir = std::getenv("RT_BINARY_DIR");
    return std::string(dir && dir[0] ? dir : RT_E2E_BINARY_DIR) + "/bin/" + name;
}

class UplinkdUp : public ::testing::Test {
protected:
    std::unique_ptr<Sandbox> sb;
    pid_t pid = -1;
    std::string logname = "uplinkd.log";

    void SetUp() override
    {
        RT_SANDBOX_REQUIRE();
        sb = std::make_unique<Sandbox>();
        ASSERT_TRUE(sb->up()) << "the sandbox did not come up";
        start_agent();
    }

    void TearDown() override
    {
        if (pid > 0) Sandbox::stop(pid);
        sb.reset();
    }

    // Starts uplinkd, its output in `logname`, and waits up to 5 s for its
    // start line. A restart names another log: the launcher truncates it.
    void start_agent(const std::string &name = "uplinkd.log")
    {
        logname = name;
        const std::size_t seen = count("lldp started");
        pid = sb->spawn({program_path("uplinkd")}, logname);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 100 && count("lldp started") == seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::string log() const { return sb->read(logname); }

    // `ubus call uplinkd METHOD` inside, parsed; nullopt when the agent's
    // object has not answered within 5 s.
    std::optional<json::Value> bus(const char *method) const
    {
        for (int i = 0; i < 50; ++i) {
            std::string out;
            if (sb->exec({"ubus", "call", "uplinkd", method}, &out) == 0) return json::parse(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    // Waits up to 4 s for the status file to hold `line`.
    bool status_file_shows(const std::string &line) const
    {
        for (int i = 0; i < 40; ++i) {
            if (sb->read("run/uplinkd.status").find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // How often `what` stands in the agent's log.
    std::size_t count(const std::string &what) const
    {
        const std::string text = log();
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
};

}  // namespace rt
