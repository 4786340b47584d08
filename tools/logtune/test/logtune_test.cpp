// Runs the built logtune against the local log-configuration library, each
// run in a fresh process as on the router, and compares its whole output.

#include "platform/runner.h"
#include "rt_version.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "\nusage: logtune MODNAME:DBG_LVL:SYSTRACE\n"
    "modules: sys cfm log pon gpon epon omci oam eth switch qos wifi mesh led voip\n";

struct Result {
    std::string out;
    int status = -1;
};

class LogtuneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        // The library keeps its state where this names; the tool inherits it.
        setenv("HI_OWAL_SSF_STATE", state_.c_str(), 1);
    }
    void TearDown() override { unsetenv("HI_OWAL_SSF_STATE"); }

    // With only_stderr, the result holds what it wrote to standard error
    // and its standard output is dropped.
    Result logtune(const std::vector<std::string> &args, bool only_stderr = false)
    {
        std::vector<const char *> argv;
        if (only_stderr) argv = {"sh", "-c", "\"$0\" \"$@\" 2>&1 >/dev/null"};
        for (const char *w : {LOGTUNE_CMD}) argv.push_back(w);
        for (const auto &a : args) argv.push_back(a.c_str());
        platform::RunOptions opt;
        opt.capture = true;
        platform::RunResult res;
        platform::run(argv, opt, &res);
        return Result{std::move(res.output), res.status};
    }

    rt::ScratchDir dir_{"logtune_test"};
    const std::string state_ = dir_.file("state");
};

TEST_F(LogtuneTest, UsageWhenNoModuleIsUsable)
{
    const std::vector<std::vector<std::string>> cases = {
        {},              // no argument
        {"nosuch"},      // unknown module
        {"nosuch:3:1"},  // unknown module with settings: nothing is set
        {":"},           // a bare colon names no module
        {":5"},
    };
    for (const auto &args : cases) {
        Result r = logtune(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, kUsage) << ::testing::PrintToString(args);
    }
    EXPECT_NE(access(state_.c_str(), F_OK), 0) << "usage runs must not store anything";
}

// One state file through a session: every set is seen by the next show, in
// a later process, and leaves the other modules alone.
TEST_F(LogtuneTest, ArgumentFormsSetAndShow)
{
    struct Step {
        std::string arg;
        std::string out;
    };
    const Step steps[] = {
        {"omci", "Now : module=00020300, print=0000 trace=0\n"},
        {"omci:", "Now : module=00020300, print=0000 trace=0\n"},
        {"omci:0x10:1", "cfg mod 00020300 print=0010 trace=1\n"},
        {"omci", "Now : module=00020300, print=0010 trace=1\n"},
        {"oam", "Now : module=00020400, print=0000 trace=0\n"},
        {"omci:7", "cfg mod 00020300 print=0007 trace=0\n"},  // trace not given: 0
        {"omci:", "Now : module=00020300, print=0007 trace=0\n"},
        {"omci:010:011", "cfg mod 00020300 print=0008 trace=9\n"},  // octal
        {"omci:300:257", "cfg mod 00020300 print=002c trace=1\n"},  // low 8 bits
        {"omci:0XfF:0x2", "cfg mod 00020300 print=00ff trace=2\n"},
        {"omci:3x12", "cfg mod 00020300 print=0003 trace=12\n"},  // any one separator
        {"omci:3:", "cfg mod 00020300 print=0003 trace=0\n"},
        {"omci::5", "cfg mod 00020300 print=0000 trace=5\n"},  // empty level is 0
        {"omci", "Now : module=00020300, print=0000 trace=5\n"},
        {"wifi:2:1", "cfg mod 00040000 print=0002 trace=1\n"},
        {"omci", "Now : module=00020300, print=0000 trace=5\n"},
        {"wifi", "Now : module=00040000, print=0002 trace=1\n"},
    };
    for (const Step &s : steps) {
        Result r = logtune({s.arg});
        EXPECT_EQ(r.status, 0) << s.arg;
        EXPECT_EQ(r.out, s.out) << s.arg;
    }
}

// Module names never begin with '-': such an argument is an option. Only
// one it does not know is an error, and nothing is stored.
TEST_F(LogtuneTest, Options)
{
    const std::string version = std::string("logtune ") + RT_VERSION + "\n";
    const struct {
        std::string arg;
        std::string out;
    } answered[] = {
        {"--help", kUsage},
        {"--version", version},
    };
    for (const auto &c : answered) {
        Result r = logtune({c.arg, "omci:3"});
        EXPECT_EQ(r.status, 0) << c.arg;
        EXPECT_EQ(r.out, c.out) << c.arg;
    }
    for (const char *bad : {"-h", "-", "--verbose", "-omci:3"}) {
        EXPECT_EQ(logtune({bad}).out, "") << bad;
        Result r = logtune({bad}, true);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out,
                  std::string("logtune: unknown option '") + bad + "'\nusage: logtune MODNAME:DBG_LVL:SYSTRACE\n")
            << bad;
    }
    EXPECT_NE(access(state_.c_str(), F_OK), 0) << "option runs must not store anything";
}

TEST_F(LogtuneTest, FurtherArgumentsAreIgnored)
{
    Result r = logtune({"led:4:1", "nosuch", "sys:9"});
    EXPECT_EQ(r.out, "cfg mod 00050000 print=0004 trace=1\n");
    r = logtune({"led", "sys:9"});
    EXPECT_EQ(r.out, "Now : module=00050000, print=0004 trace=1\n");
    r = logtune({"sys"});
    EXPECT_EQ(r.out, "Now : module=00010000, print=0000 trace=0\n");
}

}  // namespace
