// Cloud binding: the options the agent stores, the project id, and the
// script's mqtt_user_mng against agentsim with the 14 one-second waits
// replaced.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostcall/core/clock.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "platform/zkuci.h"
#include "tests/support/agentsim.h"

namespace {

// A config with one empty mqtt_kpsm section; the tests append option lines to it when they need
// stored values.
const char *const kEmptyKpsm = "config mqtt_kpsm 'mqtt_kpsm'\n";

std::string opt(const char *option)
{
    char buf[256];
    // Maps a failed zkuci_get to "<missing>", so an absent option stays distinct from an empty
    // value.
    return zkuci_get("mqtt_kpsm", "mqtt_kpsm", option, buf, sizeof buf) == 0 ? buf : "<missing>";
}

TEST(BindStore, BindWritesEveryOptionThenBinding)
{
    hc_test::Root root;
    root.write("/etc/config/mqtt_kpsm", kEmptyKpsm);
    const std::string host = hc_test::cloud_host(0);
    // The fields are writable arrays because platform_mib_bind_cfg takes char pointers and may
    // rewrite server in place.
    char server[64], user[64] = "user-1", stamp[32] = "1700000000", group[64] = "family", topic[64] = "bind/topic";
    std::snprintf(server, sizeof server, "%s", host.c_str());
    // State 1 binds: enable is written along with every text field.
    ASSERT_EQ(platform_mib_bind_cfg(1, server, user, stamp, group, topic), 0);
    // server is compared as a C string against a std::string; the stored addr and the caller's
    // buffer both get the "api." prefix.
    EXPECT_EQ(server, "api." + host) << "rewritten in the caller's buffer too";
    EXPECT_EQ(opt("enable"), "1");
    EXPECT_EQ(opt("addr"), "api." + host);
    EXPECT_EQ(opt("mqttBindUserId"), "user-1");
    EXPECT_EQ(opt("timestamp"), "1700000000");
    EXPECT_EQ(opt("groupname"), "family");
    EXPECT_EQ(opt("mqttBindTopic"), "bind/topic");
    // After the fields, bind_status is set to "binding".
    EXPECT_EQ(opt("bind_status"), "binding");
}

TEST(BindStore, UnbindKeepsEnableAndTextsStayInTheirFields)
{
    // Runs once with enable '0' already stored and once with no enable option, to show that
    // unbinding leaves either state as it was.
    for (const char *enable : {static_cast<const char *>("0"), static_cast<const char *>(nullptr)}) {
        hc_test::Root root;
        root.write("/etc/config/mqtt_kpsm",
                   std::string(kEmptyKpsm) + (enable ? std::string("\toption enable '") + enable + "'\n" : ""));
        // Fields as the agent's record holds them, full to the last byte.
        char server[64], user[64], stamp[32], group[64], topic[64];
        // The buffers have no terminating NUL, so the expected values of 63 and 31 characters show
        // that each field is read to at most one byte short of its size.
        std::memset(server, 's', sizeof server);
        std::memset(user, 'u', sizeof user);
        std::memset(stamp, 't', sizeof stamp);
        std::memset(group, 'g', sizeof group);
        // Quotes, a shell substitution, a newline and a semicolon must all be stored verbatim.
        std::strcpy(topic, "it's \"quoted\" $(reboot)\n;");
        ASSERT_EQ(platform_mib_bind_cfg(0, server, user, stamp, group, topic), 0);
        EXPECT_EQ(opt("enable"), enable ? enable : "<missing>");
        EXPECT_EQ(opt("addr"), std::string(63, 's'));
        EXPECT_EQ(opt("mqttBindUserId"), std::string(63, 'u'));
        EXPECT_EQ(opt("timestamp"), std::string(31, 't'));
        EXPECT_EQ(opt("groupname"), std::string(63, 'g'));
        EXPECT_EQ(opt("mqttBindTopic"), "it's \"quoted\" $(reboot)\n;");
        EXPECT_EQ(opt("bind_status"), "binding");
    }
}

TEST(BindStore, AFailedWriteStopsAndIsReported)
{
    // The section is missing, so the first zkuci_set of each call fails.
    hc_test::Root root;  // no mqtt_kpsm section: every write fails
    root.write("/tmp/lua_c_log", "1\n");
    char server[64] = "s.example", user[64] = "u", stamp[32] = "t", group[64] = "g", topic[64] = "p";
    // Binding fails at enable; unbinding writes no enable, so it fails at addr. That is why the
    // addr report below can only come from the second call.
    EXPECT_EQ(platform_mib_bind_cfg(1, server, user, stamp, group, topic), -1);
    EXPECT_EQ(platform_mib_bind_cfg(0, server, user, stamp, group, topic), -1);
    const std::string log = root.read("/tmp/lua_c_log");
    EXPECT_TRUE(hc_test::has_report(log, "platform_mib_bind_cfg", "zkuci_set mqtt_kpsm enable 1 failed\r\n")) << log;
    EXPECT_TRUE(hc_test::has_report(log, "platform_mib_bind_cfg", "zkuci_set mqtt_kpsm addr s.example failed\r\n"))
        << log;
    // No later field is reported, because each call stops at its first failed write.
    EXPECT_EQ(log.find("mqttBindUserId"), std::string::npos) << "nothing after the first failure";
    EXPECT_EQ(platform_mib_bind_status_set("online"), -1);
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_mib_bind_status_set",
                                    "zkuci_set mqtt_kpsm bind_status online failed\r\n"));
}

TEST(BindStore, GettersAndSetters)
{
    hc_test::Root root;
    root.write("/tmp/lua_c_log", "1\n");
    // enable is stored as '1x'; platform_mib_get_mqtt_status below still reports 1 for it.
    root.write("/etc/config/mqtt_kpsm", std::string(kEmptyKpsm) +
                                            "\toption mqttBindUserId 'u-9'\n\toption timestamp '17'\n"
                                            "\toption groupname 'grp'\n\toption enable '1x'\n");
    char user[64] = "x", stamp[64] = "x", group[64] = "x";
    EXPECT_EQ(platform_mib_get_bind_cfg(user, stamp, group), 0);
    EXPECT_STREQ(user, "u-9");
    EXPECT_STREQ(stamp, "17");
    EXPECT_STREQ(group, "grp");
    // Unbinding clears mqttBindUserId but keeps timestamp, as the next read shows.
    EXPECT_EQ(platform_mib_unbind_cfg(), 0);
    EXPECT_EQ(platform_mib_get_bind_cfg(user, stamp, group), 0);
    EXPECT_STREQ(user, "");
    EXPECT_STREQ(stamp, "17");

    int on = -1;
    EXPECT_EQ(platform_mib_get_mqtt_status(&on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(platform_mib_bind_status_set("online"), 0);
    EXPECT_EQ(opt("bind_status"), "online");

    char id[32] = "x";
    // project_id is not stored yet, so the read fails and is reported.
    EXPECT_EQ(platform_mib_get_project_id(id, sizeof id), -1);
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_mib_get_project_id",
                                    "zkuci_get mqtt_kpsm mqtt_kpsm project_id failed\r\n"));
    // Empty and null ids are refused with -1 before anything is written.
    EXPECT_EQ(platform_set_project_id(""), -1);
    EXPECT_EQ(platform_set_project_id(nullptr), -1);
    EXPECT_EQ(opt("project_id"), "<missing>") << "nothing written";
    // A successful set returns 1, not the 0 that the other setters return.
    EXPECT_EQ(platform_set_project_id("proj-1"), 1);
    EXPECT_EQ(platform_mib_get_project_id(id, sizeof id), 0);
    EXPECT_STREQ(id, "proj-1");
    char small[4];
    // A 4-byte buffer receives the first three characters and a NUL, and the call still returns 0.
    EXPECT_EQ(platform_mib_get_project_id(small, sizeof small), 0);
    EXPECT_STREQ(small, "pro");

    root.write("/etc/config/mqtt_kpsm", std::string(kEmptyKpsm) + "\toption enable '0'\n");
    EXPECT_EQ(platform_mib_get_mqtt_status(&on), 0);
    EXPECT_EQ(on, 0);
    // With no enable option stored, the status read fails.
    root.write("/etc/config/mqtt_kpsm", kEmptyKpsm);
    EXPECT_EQ(platform_mib_get_mqtt_status(&on), -1);
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_mib_get_mqtt_status",
                                    "zkuci_get mqtt_kpsm mqtt_kpsm enable failed\r\n"));
    // A null output or input pointer makes each of these calls return -1.
    for (int rc : {platform_mib_get_bind_cfg(nullptr, stamp, group), platform_mib_get_mqtt_status(nullptr),
                   platform_mib_get_project_id(nullptr, 8), platform_mib_bind_status_set(nullptr)})
        EXPECT_EQ(rc, -1);
}

// ---- mqtt_user_mng ----

// The agent on the scratch root's socket, a Lua state with the module, and
// the one-second waits counted instead of slept; at wait `connect_at` the
// agent reports its connection in /tmp/kpsm_connect_status.
class UserMng : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.write("/etc/config/mqtt_kpsm", kEmptyKpsm);
        root.write("/tmp/lua_c_log", "1\n");
        // The captureless lambda turns each one-second sleep into a call to waited() on this
        // fixture through ctx. TearDown clears the hooks so that later tests sleep for real.
        hc::set_clock_hooks({.sleep = [](unsigned s, void *c) { static_cast<UserMng *>(c)->waited(s); }, .ctx = this});
    }
    void TearDown() override { hc::set_clock_hooks({}); }

    // Both triggers compare the count after the push, so a value of 3 fires during the third wait
    // and the default 0 never fires.
    void waited(unsigned s)
    {
        waits.push_back(s);
        if (static_cast<int>(waits.size()) == connect_at) root.write("/tmp/kpsm_connect_status", "1\n");
        if (static_cast<int>(waits.size()) == stop_agent_at) sim.stop();
    }
    bool start(const std::vector<std::string> &args = {})
    {
        // The module connects to the agent on this socket path inside the scratch root.
        return sim.start(root.file("/tmp/mqtt_ext_if.sock"), args);
    }
    // The script's result.
    std::string call(const std::string &args)
    {
        // The result is left in global R; any non-empty run() text is a Lua error and is returned
        // with a prefix.
        std::string err = lua.run("R = hostcall.mqtt_user_mng(" + args + ")");
        if (!err.empty()) return "error: " + err;
        lua_getglobal(lua.L, "R");
        // A result that is not a string becomes a fixed marker, so the comparison fails with a
        // readable value.
        std::string r = lua_type(lua.L, -1) == LUA_TSTRING ? lua_tostring(lua.L, -1) : "<not a string>";
        lua_pop(lua.L, 1);
        return r;
    }
    std::string log() { return root.read("/tmp/lua_c_log"); }

    hc_test::Root root;
    hc_test::Lua lua;
    rt::AgentSim sim;
    std::vector<unsigned> waits;
    int connect_at = 0;
    int stop_agent_at = 0;
};

TEST_F(UserMng, SuccessOnceTheAgentReportsItsConnection)
{
    ASSERT_TRUE(start());
    // The connection appears on the third wait, so exactly three one-second waits happen.
    connect_at = 3;
    const std::string host = hc_test::cloud_host(0);
    EXPECT_EQ(call("1, '" + host + "', 'user-1', '1700000000', 'family', 'bind/topic'"), "success");
    EXPECT_EQ(waits, (std::vector<unsigned>{1, 1, 1}));
    EXPECT_EQ(opt("bind_status"), "online");
    ASSERT_TRUE(sim.wait_requests(1));
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].type, 0u);
    // The bind request carries a 288-byte record; the fields below are read from it as quoted
    // texts.
    EXPECT_EQ(reqs[0].length, 288u);
    EXPECT_EQ(reqs[0].field("server"), "\"" + host + "\"") << "the agent rewrites the host when it stores it";
    EXPECT_EQ(reqs[0].field("user_id"), R"("user-1")");
    EXPECT_EQ(reqs[0].field("timestamp"), R"("1700000000")");
    EXPECT_EQ(reqs[0].field("group_name"), R"("family")");
    EXPECT_EQ(reqs[0].field("topic"), R"("bind/topic")");
}

TEST_F(UserMng, StateAsTextAndLongTextsCut)
{
    ASSERT_TRUE(start());
    connect_at = 1;
    const std::string long_user(100, 'u');
    // The state is passed as the text "1" and the timestamp as a number; both are accepted.
    EXPECT_EQ(call("\"1\", 's.example', '" + long_user + "', 12345, 'g', 't'"), "success");
    ASSERT_TRUE(sim.wait_requests(1));
    const auto reqs = sim.requests();
    EXPECT_EQ(reqs[0].type, 0u);
    // The 100-character user is cut to 63 characters in the record.
    EXPECT_EQ(reqs[0].field("user_id"), "\"" + std::string(63, 'u') + "\"");
    EXPECT_EQ(reqs[0].field("timestamp"), R"("12345")") << "a number counts as a text";
}

TEST_F(UserMng, NoConnectionWithinFourteenSecondsWithdrawsTheBinding)
{
    ASSERT_TRUE(start());
    // The status stays 0, so every one of the 14 waits passes without a connection.
    root.write("/tmp/kpsm_connect_status", "0\n");
    EXPECT_EQ(call(R"(1, "s", "u", "t", "g", "p")"), "network error");
    EXPECT_EQ(waits, std::vector<unsigned>(14, 1));
    ASSERT_TRUE(sim.wait_requests(2));
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].type, 0u);
    // After the timeout a second request, type 1, withdraws the binding.
    EXPECT_EQ(reqs[1].type, 1u);
    EXPECT_EQ(reqs[1].frame, "72544b5a01002001" + std::string(288 * 2, '0')) << "an all-zero record";
    // No bind_status is written on this path, unlike "online" after a success.
    EXPECT_EQ(opt("bind_status"), "<missing>");
}

TEST_F(UserMng, TheWithdrawalFailsToo)
{
    ASSERT_TRUE(start());
    // The agent is stopped during the fifth wait, so the withdrawal request has nowhere to go and
    // fails.
    stop_agent_at = 5;
    EXPECT_EQ(call(R"(1, "s", "u", "t", "g", "p")"), "network error");
    EXPECT_EQ(waits.size(), 14u);
    EXPECT_TRUE(hc_test::has_report(log(), "platform_lua_bind_mqtt_user_mng", "MQTT unbind failed\r\n")) << log();
}

TEST_F(UserMng, StateZeroUnbinds)
{
    ASSERT_TRUE(start());
    root.write("/tmp/kpsm_connect_status", "1\n");
    EXPECT_EQ(call("0"), "success");
    // With the connection already reported, an unbind takes one wait.
    EXPECT_EQ(waits.size(), 1u);
    ASSERT_TRUE(sim.wait_requests(1));
    EXPECT_EQ(sim.requests()[0].type, 1u);
}

TEST_F(UserMng, NoAgentNoBinding)
{
    // No agent was started, so the bind request fails at once, before any wait.
    EXPECT_EQ(call(R"(1, "s", "u", "t", "g", "p")"), "bind failed");
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(hc_test::has_report(log(), "platform_lua_bind_mqtt_user_mng", "MQTT bind failed\r\n")) << log();
}

TEST_F(UserMng, ArgumentErrorsNeverReachTheAgent)
{
    ASSERT_TRUE(start());
    // The cases cover a missing, nil, table or text state, fewer than six arguments, and a nil or
    // table among the texts.
    const struct {
        const char *args;
        const char *report;
    } cases[] = {
        {"", "Error param mqtt_state\r\n"},
        {"{}", "Error param mqtt_state\r\n"},
        {"'one'", "Error param mqtt_state\r\n"},
        {"nil, 's', 'u', 't', 'g', 'p'", "Error param mqtt_state\r\n"},
        {"1", "Error param server info\r\n"},
        {"1, 's', 'u', 't', 'g'", "Error param server info\r\n"},
        {"1, 's', 'u', nil, 'g', 'p'", "Error param server info\r\n"},
        {"1, 's', 'u', {}, 'g', 'p'", "Error param server info\r\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call(c.args), "bind failed") << c.args;
        EXPECT_TRUE(hc_test::has_report(log(), "platform_lua_bind_mqtt_user_mng", c.report)) << c.args;
    }
    EXPECT_TRUE(waits.empty());
    // The 200 ms wait is expected to time out, which shows that no request reached the agent.
    EXPECT_FALSE(sim.wait_requests(1, 200));
}

}  // namespace
