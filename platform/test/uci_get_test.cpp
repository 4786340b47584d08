// `uci get` in-process: the same text and exit status as the uci command on
// the same files, and the command itself when OpenWrt's uci would fold in
// files the store does not read.
#include "platform/uci_get.h"

#include "platform/runner.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kNetwork[] =
    "config interface 'loopback'\n"
    "\toption device 'lo'\n"
    "\n"
    "config device\n"
    "\toption name 'br-lan'\n"
    "\tlist ports 'eth0'\n"
    "\tlist ports 'eth1 x'\n"
    "\n"
    "config interface 'lan'\n"
    "\toption ipaddr '192.168.1.1'\n"
    "\toption desc \"it's\"\n"
    "\n"
    "config interface 'MESH'\n"
    "\toption proto 'dhcp'\n";

class UciGet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(dir_.write("config/network", kNetwork));
        ASSERT_TRUE(dir_.write("config/broken", "config t 's'\n  bogus x\n"));
        dirs_.config = config_.c_str();
        dirs_.changes = changes_.c_str();
        dirs_.override_ = override_.c_str();
    }

    rt::ScratchDir dir_{"uci_get"};
    std::string config_ = dir_.file("config"), changes_ = dir_.file("changes"), override_ = dir_.file("override");
    platform::UciDirs dirs_;
};

const struct {
    const char *key;
    const char *out;
    int status;
} kCases[] = {
    {"network.MESH", "interface\n", 0},
    {"network.lan.ipaddr", "192.168.1.1\n", 0},
    {"network.lan.desc", "it's\n", 0},
    {"network.@device[0].ports", "eth0 'eth1 x'\n", 0},
    {"network.@interface[-1].proto", "dhcp\n", 0},
    {"network", "", 0},
    {"network.WAN", "", 1},
    {"network.lan.netmask", "", 1},
    {"network.@device[3]", "", 1},
    {"network.@device[x]", "", 1},
    {"network.lan.ipaddr=10.0.0.1", "", 1},
    {"nosuch.lan", "", 1},
    {"broken.s", "", 1},
    {"a.b.c.d", "", 1},
    {"", "", 1},
};

TEST_F(UciGet, AnswersAsTheUciCommand)
{
    for (const auto &c : kCases) {
        std::string out = "stale";
        EXPECT_EQ(platform::uci_get(c.key, &out, dirs_), c.status) << c.key;
        EXPECT_EQ(out, c.out) << c.key;
        EXPECT_EQ(platform::uci_get(c.key, nullptr, dirs_), c.status) << c.key;

        // The command on the same files prints the same on standard output.
        const char *const words[] = {UCI_CMD};
        std::vector<const char *> argv(std::begin(words), std::end(words));
        argv.insert(argv.end(), {"-c", config_.c_str(), "get", c.key});
        platform::RunOptions opt;
        opt.capture = true;
        platform::RunResult res;
        EXPECT_EQ(platform::run(std::span<const char *const>(argv.data(), argv.size()), opt, &res), c.status) << c.key;
        EXPECT_EQ(res.output, c.out) << c.key;
    }
}

// Staged changes or an override file: only the command knows what uci makes
// of them, so it runs; an emptied change file (after a commit) does not count.
TEST_F(UciGet, FilesTheStoreDoesNotReadLeaveItToTheCommand)
{
    rt::FakeCommands cmds;
    cmds.on({"uci", "get", "network.MESH"}, {1, ""});
    cmds.on({"uci", "get", "network.lan.ipaddr"}, {0, "10.1.1.1\n"});
    const struct {
        const char *file, *text;  // what lies beside the configuration
        const char *key;
        std::string out;
        int status;
        bool command;
    } cases[] = {
        {"changes/network", "network.MESH='interface'\n", "network.lan.ipaddr", "10.1.1.1\n", 0, true},
        {"changes/network", "-network.MESH\n", "network.MESH", "", 1, true},
        {"override/network", "config interface 'lan'\n", "network.MESH", "", 1, true},
        {"changes/network", "", "network.MESH", "interface\n", 0, false},
        {"changes/wireless", "wireless.radio0.channel='6'\n", "network.MESH", "interface\n", 0, false},
    };
    for (const auto &c : cases) {
        std::filesystem::remove_all(changes_);
        std::filesystem::remove_all(override_);
        ASSERT_TRUE(dir_.write(c.file, c.text));
        cmds.clear();
        std::string out;
        EXPECT_EQ(platform::uci_get(c.key, &out, dirs_), c.status) << c.key;
        EXPECT_EQ(out, c.out) << c.key;
        EXPECT_EQ(cmds.lines(),
                  c.command ? std::vector<std::string>{std::string("uci get ") + c.key} : std::vector<std::string>{})
            << c.key;
    }
}

}  // namespace
