// The channel scan: the driver's command sequence and its retry, the 60 s
// spacing of plain scans on an injected clock, and who clears the flag.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostcall/core/chan_scan.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/agentsim.h"
#include "tests/support/fake_commands.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the expected iwpriv lines for one radio: acs sw 1, then the bscan, then the same pair
// again when retried, then sw 0. For example, radio("default_radio0", "bscan 0", false) gives
// three lines, and with retried true it gives five.
Lines radio(const char *r, const char *bscan, bool retried)
{
    const std::string p = std::string("iwpriv ") + r + " acs ";
    Lines l{p + "sw 1", p + bscan};
    if (retried) {
        l.push_back(p + "sw 1");
        l.push_back(p + bscan);
    }
    l.push_back(p + "sw 0");
    return l;
}

// Takes a by value, so the caller's vector is left unchanged and the result is a followed by b.
Lines join(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ChanScan : public ::testing::Test {
protected:
    // Each test starts with no recent plain scan and a clear flag, so 60 s spacing left by an
    // earlier test cannot block its first scan.
    void SetUp() override
    {
        hc::reset_scan_spacing();
        hc::clear_scan_flag();
    }
    void TearDown() override
    {
        // No scan thread may outlive the fakes.
        EXPECT_TRUE(settled());
        hc::clear_scan_flag();
    }
    // Waits (5 s at most) until the scans started so far have run n commands
    // and no plain scan holds the flag.
    bool settled(std::size_t n = 0)
    {
        // 500 polls 10 ms apart make the 5 s limit; a thread still holding the flag, or short of n
        // recorded calls, after that time makes the caller fail.
        for (int i = 0; i < 500; ++i) {
            if (!hc::scan_flag() && cmds.calls().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    hc_test::Clock clock;
    rt::FakeCommands cmds;
};

TEST_F(ChanScan, DriverSequenceAndRetry)
{
    const struct {
        const char *what;
        int mode;
        int failures;  // of the first bscan commands
        Lines lines;
        std::vector<unsigned> sleeps;
    } cases[] = {
        {"plain",
         0,
         0,
         join(radio("default_radio0", "bscan 0", false), radio("default_radio1", "bscan 0", false)),
         {1, 3, 1, 3}},
        {"optimising, mode from the low byte",
         0x101,
         0,
         join(radio("default_radio0", "bscan 1", false), radio("default_radio1", "bscan 1", false)),
         {1, 3, 1, 3}},
        {"radio 0 retried once",
         0,
         1,
         join(radio("default_radio0", "bscan 0", true), radio("default_radio1", "bscan 0", false)),
         {1, 2, 3, 1, 3}},
        {"a failing retry is not retried again",
         0,
         2,
         join(radio("default_radio0", "bscan 0", true), radio("default_radio1", "bscan 0", false)),
         {1, 2, 3, 1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cmds.clear();
        // The clock keeps every sleep across all cases, so only the sleeps recorded after this
        // count belong to this case.
        const std::size_t slept = clock.sleeps().size();
        // Only the low byte of the mode reaches the driver: 0x101 & 0xff is 1, so that case
        // expects bscan 1.
        const std::string bscan = "bscan " + std::to_string(c.mode & 0xff);
        // Each once() answers one bscan of radio 0 with exit status 1; two of them make the retry
        // fail too, and the expected lines show no third try.
        for (int i = 0; i < c.failures; ++i) cmds.once({"iwpriv", "default_radio0", "acs", bscan}, {1, ""});
        // The flag is set as a plain scan's starter would leave it, so the check at the end shows
        // that the run clears it.
        scaning_run_flag = 1;
        EXPECT_EQ(platform_scan_channel_run(c.mode), 0);
        EXPECT_EQ(cmds.lines(), c.lines);
        const std::vector<unsigned> sleeps = clock.sleeps();
        // Per radio the clock sleeps 1 and then 3; a retry of radio 0 adds one sleep of 2 between
        // them, giving 1, 2, 3, 1, 3.
        EXPECT_EQ(std::vector<unsigned>(sleeps.begin() + static_cast<long>(slept), sleeps.end()), c.sleeps);
        EXPECT_EQ(scaning_run_flag, 0);
    }
}

// An optimising scan leaves the flag to the plain scan that set it.
TEST_F(ChanScan, OnlyTheOwnerClearsTheFlag)
{
    scaning_run_flag = 1;
    // With false the run leaves the flag at 1; the call with true is the one that clears it.
    hc::run_scan(1, false);
    EXPECT_EQ(scaning_run_flag, 1);
    hc::run_scan(0, true);
    EXPECT_EQ(scaning_run_flag, 0);
}

TEST_F(ChanScan, PlainScansAreSixtySecondsApart)
{
    // Three commands per radio without a retry, over two radios, makes 6 commands per plain scan.
    const std::size_t per_scan = radio("r", "b", false).size() * 2;
    // 1010 and 1059 are under 60 s after 1000, and 900 lies before it, so none of them starts;
    // 1060 is exactly 60 s after 1000 and starts, and 1121 is 61 s after 1060.
    const struct {
        const char *what;
        int64_t at;
        bool starts;
    } steps[] = {
        {"first scan", 1000, true},          {"10 s later", 1010, false}, {"59 s later", 1059, false},
        {"the clock went back", 900, false}, {"60 s later", 1060, true},  {"61 s after that", 1121, true},
    };
    std::size_t expected = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        clock.set(s.at);
        EXPECT_EQ(update_chan_quality_thread_create(), 0);
        if (s.starts) expected += per_scan;
        // ASSERT ends the loop at the first step whose scan does not settle, so later steps are
        // not checked against a thread that is still running.
        ASSERT_TRUE(settled(expected));
        EXPECT_EQ(cmds.calls().size(), expected);
    }
    // The last command recorded is radio 1's sw 0, which closes the last scan.
    EXPECT_EQ(cmds.lines().back(), "iwpriv default_radio1 acs sw 0");
}

TEST_F(ChanScan, RunningPlainScanBlocksBothStarters)
{
    scaning_run_flag = 1;  // a plain scan runs
    // Both starters return 0 while the flag is set, yet neither runs a command.
    EXPECT_EQ(update_chan_quality_thread_create(), 0);
    EXPECT_EQ(optimize_chan_quality_thread_create(), 0);
    EXPECT_TRUE(cmds.calls().empty());
    hc::clear_scan_flag();

    // An optimising scan neither sets the flag nor counts for the spacing.
    EXPECT_EQ(optimize_chan_quality_thread_create(), 0);
    ASSERT_TRUE(settled(6));
    EXPECT_EQ(cmds.lines()[1], "iwpriv default_radio0 acs bscan 1");
    EXPECT_EQ(update_chan_quality_thread_create(), 0);
    ASSERT_TRUE(settled(12));
    EXPECT_EQ(cmds.lines()[7], "iwpriv default_radio0 acs bscan 0");
}

TEST_F(ChanScan, ScriptsAskTheAgent)
{
    hc_test::Root root;
    rt::AgentSim sim;
    ASSERT_TRUE(sim.start(root.file("/tmp/mqtt_ext_if.sock")));
    // The log is preset to 1, and while the simulator answers it stays exactly that, as checked
    // after both calls.
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    wlan_update_channel_quality_info(nullptr);
    optimize_channel(nullptr);
    ASSERT_TRUE(sim.wait_requests(2));
    for (const auto &r : sim.requests()) {
        // Both calls send the same frame, and neither gets a reply.
        EXPECT_EQ(r.frame, "72544b5a64000000");
        EXPECT_EQ(r.reply, "none");
    }
    EXPECT_TRUE(cmds.calls().empty()) << "the agent starts the scan";
    EXPECT_EQ(root.read("/tmp/lua_c_log"), "1\n");

    sim.stop();
    // Stdout is captured only to keep the failure's printed output out of the test log; the
    // captured text is discarded.
    testing::internal::CaptureStdout();
    optimize_channel(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(root.read("/tmp/lua_c_log").find("Send MQTT_EXT_MSG_CHANNEL_QUALITY failed"), std::string::npos);
}

}  // namespace
