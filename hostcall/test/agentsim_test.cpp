// agentsim itself: apply mode hands the decoded records to the module's
// functions, hostile requests are logged and survived, and it ends cleanly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "hostcall/core/agent_client.h"
#include "hostcall/test/agent_fixture.h"
#include "platform/fixed_text.h"
#include "platform/runner.h"
#include "platform/unix_socket.h"
#include "tests/support/hex.h"

using namespace hc::agent;

namespace {

using AgentSimTool = AgentTest;

TEST_F(AgentSimTool, ApplyModeCallsTheModuleWithTheDecodedRecords)
{
    // The started agentsim is expected to inherit this variable, so it is set before start(); the
    // fake module's calls are then read back from this file, one line per call.
    const std::string calls = root_.file("/module.log");
    setenv("FAKE_AGENT_MODULE_LOG", calls.c_str(), 1);
    // The requests below only reach the module's functions because of --apply; without it,
    // module.log would stay empty.
    ASSERT_TRUE(start({"--apply", FAKE_AGENT_MODULE, "--lua", "none"}));

    platform_wan_cfg wan{};
    platform::fixed_copy(wan.wan_type, "pppoe");
    platform::fixed_copy(wan.ppp_user, "user");
    // The password holds both quote kinds, so the log line at the end checks that it reaches the
    // module byte for byte.
    platform::fixed_copy(wan.ppp_pwd, "p\"w'd");
    wan.vid = 35;
    wan.mtu = 1492;
    wan.ip_mode = 2;
    wan.napt = 1;
    platform::fixed_copy(wan.bind, "000000000000");
    // Every send expects kOk, even though the module returns 7, 1 and -1 and lacks the bind
    // function (see the notes below), so a module failure never turns into a client error.
    EXPECT_EQ(send_wan_cfg(wan), kOk);
    EXPECT_EQ(send_iptv_cfg({1, 1, 45, 4}), kOk);
    EXPECT_EQ(send_smart_qos_cfg({0, 0}), kOk);
    BindRecord bind{};
    platform::fixed_copy(bind.server, "cloud.example");
    EXPECT_EQ(send_bind(&bind), kOk);  // the module lacks it; the agent still answers
    EXPECT_EQ(send_notice(MQTT_EXT_MSG_CHANNEL_QUALITY), kOk);
    // Waits until all five requests are recorded, so module.log is complete before it is read.
    ASSERT_TRUE(sim_.wait_requests(5));
    // Removed again so that agentsim processes started later in this binary do not inherit it.
    unsetenv("FAKE_AGENT_MODULE_LOG");

    // Only three lines are expected: the bind has no module function, and the notice leads to no
    // apply call at all (its notes are empty).
    EXPECT_EQ(root_.read("/module.log"),
              "wan type=pppoe user=user pwd=p\"w'd vid=35 mtu=1492 ip_mode=2 napt=1 bind=000000000000\n"
              "iptv 1 1 45 4\n"
              "qos 0 0\n");
    const auto got = sim_.requests();
    ASSERT_EQ(got.size(), 5u);
    // Each note carries the module function's return value as it came back.
    EXPECT_EQ(got[0].notes, std::vector<std::string>{"apply: platform_set_wan_cfg returned 7"});
    EXPECT_EQ(got[1].notes, std::vector<std::string>{"apply: platform_set_iptv_cfg returned 1"});
    EXPECT_EQ(got[2].notes, std::vector<std::string>{"apply: platform_set_smart_qos_cfg returned -1"});
    EXPECT_EQ(got[3].notes, std::vector<std::string>{"apply: platform_mib_bind_cfg is not in the module"});
    // Even with the function missing, the bind request still gets this reply frame.
    EXPECT_EQ(got[3].reply, "73544b5a00000000");
    EXPECT_TRUE(got[4].notes.empty());
}

TEST_F(AgentSimTool, HostileRequestsAreLoggedAndSurvived)
{
    ASSERT_TRUE(start());
    struct Row {
        const char *what;
        const char *bytes;
        const char *logged;
    };
    // Each row gives bytes to write on a fresh connection and a text that agentsim's log must
    // contain afterwards. The cases are no bytes, a wrong leading word, an oversized length, a
    // short payload, a record below its layout size and an unknown type.
    const Row rows[] = {
        {"nothing", "", "connection closed without a request"},
        {"reply magic", "73544b5a 0200 0000", "bad request: 73544b5a02000000"},
        {"length 8185", "72544b5a 6400 f91f", "bad request: 72544b5a6400f91f"},
        {"payload cut short", "72544b5a 5200 2c02 6468", "  note: only 2 payload bytes arrived"},
        {"IPTV record too short", "72544b5a 5000 0400 01000000", "  note: payload of 4 bytes, the layout has 16"},
        {"unknown type", "72544b5a 1600 0100 ff", "request 3 type=22 name=unknown len=1 answer=normal"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        platform::UniqueFd c(platform::unix_connect(socket_.c_str()));
        ASSERT_TRUE(c);
        const rt::Bytes b = rt::hex(row.bytes);
        // shutdown(SHUT_WR) tells agentsim that no more bytes will come, so a short payload is
        // reported rather than waited for.
        platform::write_all(c.get(), b.data(), b.size());
        ::shutdown(c.get(), SHUT_WR);
        char sink[64];
        // Reads until agentsim closes the connection or 3 s pass; the result is ignored, because
        // this only keeps the cases from overlapping.
        platform::read_until(c.get(), sink, sizeof sink, sizeof sink,
                             platform::now_ms() + 3000);  // until agentsim closes
    }
    // Still serving, and every case is in the log.
    EXPECT_EQ(send_command(MQTT_EXT_MSG_REBOOT), kOk);
    // Waits until agentsim has recorded four requests, the reboot command among them, before its
    // log is read.
    ASSERT_TRUE(sim_.wait_requests(4));
    const std::string log = sim_.log();
    // A plain substring search per row, so each row's text may sit anywhere in the log.
    for (const Row &row : rows) EXPECT_NE(log.find(row.logged), std::string::npos) << row.logged;
}

TEST_F(AgentSimTool, EndsOnSigtermAndRemovesItsSocket)
{
    ASSERT_TRUE(start());
    struct stat st;
    // The socket file must exist while agentsim runs and, after stop() returns exit status 0, be
    // gone.
    ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
    EXPECT_EQ(sim_.stop(), 0);
    EXPECT_NE(::stat(socket_.c_str(), &st), 0);
    EXPECT_NE(sim_.log().find("agentsim: stopped after 0 requests"), std::string::npos);
}

TEST_F(AgentSimTool, CommandLine)
{
    // Reply files with a field agentsim does not know and a raw line with five hex digits; each
    // must make agentsim refuse to start with status 2.
    root_.write("/bad_field", "scan.agent mac=00:11 colour=red\n");
    root_.write("/bad_hex", "raw 20 12345\n");
    std::string too_many;
    // Seventeen reply lines, which agentsim must reject as too many.
    for (int i = 0; i < 17; ++i) too_many += "upgrade.device upgrade_status=3\n";
    root_.write("/too_many", too_many);
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    // Expected exit statuses: 0 for help, 2 for usage and reply-file errors, and 1 when the
    // --apply module cannot be loaded.
    const Row rows[] = {
        {{"--help"}, 0},
        {{"--mode", "sideways"}, 2},
        {{"--script", "normal,,silent"}, 2},
        {{"--socket"}, 2},
        {{"--frobnicate"}, 2},
        {{"--replies", root_.file("/missing")}, 2},
        {{"--replies", root_.file("/bad_field")}, 2},
        {{"--replies", root_.file("/bad_hex")}, 2},
        {{"--replies", root_.file("/too_many")}, 2},
        {{"--apply", root_.file("/missing.so"), "--lua", "none"}, 1},
    };
    for (const Row &row : rows) {
        const std::vector<std::string> cmd = rt::AgentSim::command();
        // argv holds pointers into cmd, socket_ and row.args, all of which stay alive until run()
        // returns.
        std::vector<const char *> argv;
        for (const auto &w : cmd) argv.push_back(w.c_str());
        // The fixture's socket path comes before the row's own arguments, so the "--socket" row
        // ends with a second --socket that has no value.
        argv.insert(argv.end(), {"--socket", socket_.c_str()});
        for (const auto &a : row.args) argv.push_back(a.c_str());
        SCOPED_TRACE(row.args[0]);
        platform::RunOptions opt;
        opt.capture = true;
        // The timeout makes a hung agentsim fail one row instead of stalling the test.
        opt.timeout_ms = 5000;
        platform::RunResult res;
        EXPECT_EQ(platform::run(argv, opt, &res), row.status);
        if (row.args[0] == "--help") {
            EXPECT_NE(res.output.find("Answer modes"), std::string::npos);
        }
    }
}

}  // namespace
