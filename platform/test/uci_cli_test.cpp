#include "platform/runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/small_fs.h"

namespace {

// The uci program as it sees itself: the last of the words that start it
// (behind the emulator in a cross build).
std::string uci_binary()
{
    const char *const words[] = {UCI_CMD};
    return words[sizeof words / sizeof words[0] - 1];
}

const char *kNetwork =
    "# written by hand\n"
    "config interface 'loopback'\n"
    "\toption device 'lo'\n"
    "\toption proto 'static'\n"
    "\n"
    "config device\n"
    "\toption name 'br-lan'\n"
    "\tlist ports 'eth0'\n"
    "\tlist ports 'eth1 x'\n"
    "\n"
    "config interface 'lan'\n"
    "\toption ipaddr '192.168.1.1'\n"
    "\toption desc \"it's\"\n";

// One command line, what it prints (standard output and error) and its
// exit status. Steps run in order on the same directory.
struct Step {
    std::vector<std::string> args;
    std::string out;
    int status;
};

class UciCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        write("network", kNetwork);
        write("broken", "config t 's'\n  bogus x\n");
    }
    void write(const char *pkg, const std::string &text) { ASSERT_TRUE(scratch_.write(pkg, text)); }
    // Runs `uci -c <dir> args...` and returns standard output and error
    // together, with the exit status.
    std::string uci(const std::vector<std::string> &args, int *status)
    {
        std::vector<const char *> argv = {"sh", "-c", "\"$0\" \"$@\" 2>&1", UCI_CMD, "-c", dir_.c_str()};
        for (const std::string &a : args) argv.push_back(a.c_str());
        platform::RunOptions opt;
        opt.capture = true;
        platform::RunResult res;
        *status = platform::run(std::span<const char *const>(argv.data(), argv.size()), opt, &res);
        return res.output;
    }
    void run_steps(const std::vector<Step> &steps)
    {
        for (const Step &s : steps) {
            std::string what;
            for (const std::string &a : s.args) what += a + " ";
            int status = -1;
            EXPECT_EQ(uci(s.args, &status), s.out) << what;
            EXPECT_EQ(status, s.status) << what;
        }
    }

    rt::ScratchDir scratch_{"ucicli"};
    const std::string dir_ = scratch_.path();
};

}  // namespace

TEST_F(UciCli, ReadsAsOpenWrtUciPrints)
{
    const std::vector<Step> steps = {
        {{"get", "network.lan.ipaddr"}, "192.168.1.1\n", 0},
        {{"get", "network.lan"}, "interface\n", 0},
        {{"get", "network.@device[0].ports"}, "eth0 'eth1 x'\n", 0},
        {{"get", "network.@device[-1].name"}, "br-lan\n", 0},
        {{"get", "network.cfg020f15.name"}, "br-lan\n", 0},
        {{"get", "network.lan.desc"}, "it's\n", 0},
        {{"show", "network"},
         "network.loopback=interface\n"
         "network.loopback.device='lo'\n"
         "network.loopback.proto='static'\n"
         "network.@device[0]=device\n"
         "network.@device[0].name='br-lan'\n"
         "network.@device[0].ports='eth0' 'eth1 x'\n"
         "network.lan=interface\n"
         "network.lan.ipaddr='192.168.1.1'\n"
         "network.lan.desc='it'\\''s'\n",
         0},
        {{"show", "network.@device[0]"},
         "network.cfg020f15=device\nnetwork.cfg020f15.name='br-lan'\nnetwork.cfg020f15.ports='eth0' 'eth1 x'\n",
         0},
        {{"-X", "show", "network.@device[0].name"}, "network.cfg020f15.name='br-lan'\n", 0},
        {{"show", "network.lan.desc"}, "network.lan.desc='it'\\''s'\n", 0},
        {{"export", "network"},
         "package network\n"
         "\nconfig interface 'loopback'\n\toption device 'lo'\n\toption proto 'static'\n"
         "\nconfig device\n\toption name 'br-lan'\n\tlist ports 'eth0'\n\tlist ports 'eth1 x'\n"
         "\nconfig interface 'lan'\n\toption ipaddr '192.168.1.1'\n\toption desc 'it'\\''s'\n\n",
         0},
        {{"commit", "network"}, "", 0},
        // Every package: a broken one is reported, the command still succeeds.
        {{"commit"}, "uci: Parse error (invalid command) at line 2, byte 2\n", 0},
        // Errors, as uci words them.
        {{"get", "network.lan.nosuch"}, "uci: Entry not found\n", 1},
        {{"get", "network.nosuch"}, "uci: Entry not found\n", 1},
        {{"get", "nopackage.a.b"}, "uci: Entry not found\n", 1},
        {{"-q", "get", "network.lan.nosuch"}, "", 1},
        {{"get", "network.@device"}, "uci: Invalid argument\n", 1},
        {{"get", "network.lan.a.b"}, "uci: Parse error\n", 1},
        {{"get", "../network.lan"}, "uci: Parse error\n", 1},
        {{"show", "broken"}, "uci: Parse error (invalid command) at line 2, byte 2\n", 1},
        {{"commit", "nopackage"}, "uci: Entry not found\n", 1},
    };
    run_steps(steps);
}

TEST_F(UciCli, WritesAtOnce)
{
    const std::string marker = dir_ + "/pwned";
    const std::string hostile = "$(touch " + marker + ") `touch " + marker + "` 'q' \"d\" \\";
    const std::vector<Step> steps = {
        {{"set", "network.lan.ipaddr=10.0.0.1"}, "", 0},
        {{"get", "network.lan.ipaddr"}, "10.0.0.1\n", 0},
        {{"set", "network.wan=interface"}, "", 0},
        {{"set", "network.wan.proto=dhcp"}, "", 0},
        {{"set", "network.lan.x=" + hostile}, "", 0},
        {{"get", "network.lan.x"}, hostile + "\n", 0},
        {{"set", "network.nosuch.x=1"}, "uci: Invalid argument\n", 1},
        {{"set", "nopackage.s.x=1"}, "uci: Entry not found\n", 1},
        {{"set", "broken.s.x=1"}, "uci: Parse error (invalid command) at line 2, byte 2\n", 1},
        {{"add", "network", "device"}, "cfg050f15\n", 0},
        {{"set", "network.cfg050f15.name=br-wan"}, "", 0},
        {{"get", "network.@device[1].name"}, "br-wan\n", 0},
        {{"add", "nopackage", "device"}, "uci: Entry not found\n", 3},
        {{"add_list", "network.@device[0].ports=eth2"}, "", 0},
        {{"del_list", "network.@device[0].ports=eth1 x"}, "", 0},
        {{"delete", "network.@device[0].ports=0"}, "", 0},
        {{"get", "network.@device[0].ports"}, "eth2\n", 0},
        {{"delete", "network.lan.desc"}, "", 0},
        {{"delete", "network.lan.desc"}, "uci: Entry not found\n", 1},
        {{"set", "network.lan.proto="}, "", 0},
        {{"delete", "network.loopback"}, "", 0},
        {{"delete", "network.wan.proto"}, "", 0},
    };
    run_steps(steps);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(scratch_.read("network"),
              "\nconfig device\n\toption name 'br-lan'\n\tlist ports 'eth2'\n"
              "\nconfig interface 'lan'\n\toption ipaddr '10.0.0.1'\n"
              "\toption x '$(touch " +
                  marker + ") `touch " + marker +
                  "` '\\''q'\\'' \"d\" \\'\n"
                  "\nconfig interface 'wan'\n"
                  "\nconfig device\n\toption name 'br-wan'\n\n");
}

// `set` and `add` name the cause and share the status every other failure
// has.
TEST_F(UciCli, FullDiskFailsEveryWriteWithItsCause)
{
    std::string why;
    const auto result = rt::on_small_tmpfs(
        dir_, 64 * 1024,
        [&] {
            if (!scratch_.write("network", kNetwork) || !rt::fill_up(dir_))
                return std::string("could not fill the disk");
            std::string bad;
            const std::vector<std::string> cmds[] = {{"set", "network.lan.ipaddr=10.0.0.1"},
                                                     {"add", "network", "device"}};
            for (const auto &args : cmds) {
                int status = -1;
                const std::string out = uci(args, &status);
                if (out != "uci: I/O error (No space left on device)\n" || status != 1)
                    bad += args[0] + ": status " + std::to_string(status) + ", " + out;
            }
            if (scratch_.read("network") != kNetwork) bad += "the package changed";
            return bad;
        },
        &why);
    if (!result) GTEST_SKIP() << "no private tmpfs here (" << why << ")";
    EXPECT_EQ(*result, "");
}

// As OpenWrt's uci: getopt's complaint, the usage under the name it was
// called by, exit 0; uci's own options that act on change files are
// accepted. The complaint is the C library's own text (glibc's and musl's
// differ), and options after the command are options only where getopt
// reorders the line (glibc; musl, OpenWrt's C library, stops at the command).
TEST_F(UciCli, OptionsAsOpenWrtUciTakesThem)
{
    const std::string bin = uci_binary();
    const std::string usage = "Usage: " + bin + " [<options>] <command> [<arguments>]\n";
    const std::string complaint = bin + ": ";  // then the C library's text, then the usage
#if defined(__GLIBC__)
    const bool reordered = true;
#else
    const bool reordered = false;
#endif
    struct Case {
        std::vector<std::string> args;
        std::string head;  // what the output begins with
        int status;
        bool after = false;  // an option follows the command
    } cases[] = {
        {{"-z", "get", "network.lan.ipaddr"}, complaint, 0},
        {{"--help"}, complaint, 0},
        {{"get", "network.lan.ipaddr", "-c"}, complaint, 0, true},
        {{"-L", "get", "network.lan.ipaddr"}, usage, 0},
        {{"get", "network.lan.nosuch", "-q"}, "", 1, true},
        {{"show", "-X", "network.@device[0].name"}, "network.cfg020f15.name='br-lan'\n", 0, true},
        {{"-t", "/nonexistent", "-p", "/nonexistent", "-C", "/nonexistent", "-m", "get", "network.lan.ipaddr"},
         "192.168.1.1\n",
         0},
        {{"-P", "/nonexistent", "get", "network.lan.ipaddr"}, "192.168.1.1\n", 0},
        {{"-P", "/nonexistent", "set", "network.lan.ipaddr=10.0.0.9"}, "uci: -P: changes are written", 1},
        {{"-P", "/nonexistent", "add", "network", "device"}, "uci: -P: changes are written", 1},
    };
    for (const Case &c : cases) {
        if (c.after && !reordered) continue;
        std::string what;
        for (const std::string &a : c.args) what += a + " ";
        int status = -1;
        const std::string out = uci(c.args, &status);
        if (c.head == complaint) {
            const size_t line_end = out.find('\n');
            EXPECT_EQ(out.substr(0, complaint.size()), complaint) << what;
            EXPECT_EQ(line_end == std::string::npos ? "" : out.substr(line_end + 1, usage.size()), usage) << what;
            EXPECT_EQ(status, c.status) << what;
            continue;
        }
        EXPECT_EQ(out.substr(0, c.head.size()), c.head) << what;
        if (c.head.empty()) {
            EXPECT_EQ(out, "") << what;
        }
        EXPECT_EQ(status, c.status) << what;
    }
    EXPECT_EQ(scratch_.read("network"), kNetwork) << "-P changed the package";
}

TEST_F(UciCli, UnknownCommandShowsUsage)
{
    int status = -1;
    const std::string out = uci({"frobnicate", "x"}, &status);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(out.rfind("Usage: " + uci_binary() + " ", 0), 0u) << out;
}
