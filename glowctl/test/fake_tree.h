// A scratch root holding the sysfs, /tmp and /var/run files glowctl reads,
// plus the caught log lines and fake commands, for the unit tests.
#pragma once

#include "glowctl/brightness.h"
#include "glowctl/led_registry.h"
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/sys.h"
#include "glowctl/test/fake_zkuci.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/syslog_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glowtest {

// The commands the WPS probe runs where hostapd has no control socket.
inline const std::vector<std::string> kHostapd0 = {"hostapd_cli", "-i", "default_radio0", "wps_get_status"};
inline const std::vector<std::string> kHostapd1 = {"hostapd_cli", "-i", "default_radio1", "wps_get_status"};

class FakeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        glow_set_root(root_.c_str());
        fake_zkuci::reset();
        brightness_reset();
        brightness_set_writer(nullptr);
        brightness_set_sleeper(nullptr);
        led_registry_reset();
        night_mode_reset();
        night_set_clock(nullptr);
    }

    void TearDown() override
    {
        brightness_reset();
        brightness_set_writer(nullptr);
        brightness_set_sleeper(nullptr);
        led_registry_reset();
        night_mode_reset();
        night_set_clock(nullptr);
        glow_set_root("");
    }

    std::string path(const std::string &rel) const { return root_ + rel; }

    // The fixed command texts run so far, in order.
    std::vector<std::string> shell_calls() const { return commands_.shell_commands(); }
    // How a shell command exits (0 otherwise).
    void shell_status(const std::string &command, int status) { commands_.on_shell(command, {status, ""}); }
    // What a command (an argument vector) prints.
    void command_output(std::vector<std::string> argv, const std::string &output)
    {
        commands_.on(std::move(argv), {0, output});
    }
    // How often the command (an argument vector) ran, and every command run so far.
    int runs(const std::vector<std::string> &argv) const
    {
        int n = 0;
        for (const rt::CommandCall &c : commands_.calls()) n += c.argv == argv;
        return n;
    }
    std::vector<std::string> command_lines() const { return commands_.lines(); }
    void clear_records()
    {
        commands_.clear();
        log_.clear();
        fake_zkuci::g_writes.clear();
    }
    // The log lines so far that contain `needle`.
    int count_log(const std::string &needle) const { return static_cast<int>(log_.matching(needle).size()); }

    void write(const std::string &rel, const std::string &text) { ASSERT_TRUE(scratch_.write(rel, text)) << rel; }
    std::string read(const std::string &rel) const { return scratch_.read(rel); }
    bool exists(const std::string &rel) const { return scratch_.exists(rel); }

    // An LED with empty brightness and the given trigger list.
    void add_led(const std::string &name, const std::string &triggers = "[none] timer default-on netdev")
    {
        write("/sys/class/leds/" + name + "/brightness", "");
        write("/sys/class/leds/" + name + "/trigger", triggers);
    }
    std::string led(const std::string &name, const std::string &node) const
    {
        return read("/sys/class/leds/" + name + "/" + node);
    }
    void set_carrier(const std::string &ifname, int up)
    {
        write("/sys/class/net/" + ifname + "/carrier", up ? "1\n" : "0\n");
    }

    rt::FakeCommands commands_;
    rt::SyslogCapture log_;
    rt::ScratchDir scratch_{"glow"};
    const std::string root_ = scratch_.path();
};

}  // namespace glowtest
