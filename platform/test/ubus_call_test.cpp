#include "platform/ubus_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/syswan.h"
#include "tests/support/fake_commands.h"

namespace {

using Lines = std::vector<std::string>;

TEST(UbusCall, ArgumentVectorOutputCapAndStatus)
{
    rt::FakeCommands cmds({4, "Command failed: Not found\n"});
    cmds.on({"ubus", "call", "em.web_info", "get"}, {0, "{\"mesh_switch\": 1}\n"});
    const std::string hostile = platform::JsonObject().str("name", "x' ; reboot \"").text();

    std::string out = "stale";
    EXPECT_EQ(platform::ubus_call("em.web_info", "get", nullptr, &out), 0);
    EXPECT_EQ(out, "{\"mesh_switch\": 1}\n");
    EXPECT_EQ(platform::ubus_call("em.web_info", "set", hostile.c_str(), &out), 4);
    EXPECT_EQ(out, "Command failed: Not found\n");

    platform::RunResult res;
    platform::UbusCallOptions opt{5, 2500};
    EXPECT_EQ(platform::ubus_call("em.web_info", "get", nullptr, &out, opt, &res), 0);
    EXPECT_EQ(out, "{\"mes");
    EXPECT_TRUE(res.truncated);
    EXPECT_EQ(res.output, out);

    EXPECT_EQ(platform::ubus_call(nullptr, "get", nullptr, &out), -1);
    EXPECT_EQ(platform::ubus_call("em.web_info", nullptr, nullptr, &out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(platform::ubus_call("em.web_info", "get", nullptr, nullptr), 0);

    const auto calls = cmds.calls();
    EXPECT_EQ(cmds.lines(), (Lines{"ubus call em.web_info get", "ubus call em.web_info set " + hostile,
                                   "ubus call em.web_info get", "ubus call em.web_info get"}));
    EXPECT_EQ(calls[0].max_output, 65536u);
    EXPECT_EQ(calls[0].timeout_ms, 10000);
    EXPECT_EQ(calls[2].timeout_ms, 2500);
    EXPECT_FALSE(calls[3].capture) << "nothing to keep the output for";
}

TEST(UbusCall, ClientThatCannotRunOrIsKilled)
{
    rt::FakeCommands cmds({-1, ""});
    std::string out;
    EXPECT_EQ(platform::ubus_call("syswan", "all", nullptr, &out), -1);
    cmds.set_default({128 + 9, "{\"1\": {", true, 9});
    platform::RunResult res;
    EXPECT_EQ(platform::ubus_call("syswan", "all", nullptr, &out, {}, &res), 137);
    EXPECT_TRUE(res.timed_out);
    EXPECT_EQ(out, "{\"1\": {") << "what came before the kill is kept";
}

TEST(Syswan, MethodsAndDocuments)
{
    rt::FakeCommands cmds;
    cmds.on({"ubus", "call", "syswan", "all"}, {0, "{\"1\": {\"wanId\": 1}}"});
    cmds.on({"ubus", "call", "syswan", "maxId"}, {0, "{\n\t\"maxId\": 3\n}\n"});
    std::string out;
    unsigned id = 9;
    EXPECT_EQ(platform::syswan::all(&out), 0);
    EXPECT_EQ(out, "{\"1\": {\"wanId\": 1}}");
    platform::Buffer got;
    EXPECT_EQ(platform::syswan::get(2, &got), 0);
    EXPECT_EQ(platform::syswan::get(2, &got, platform::JsonStyle::Spaced), 0);
    EXPECT_EQ(platform::syswan::max_id(&id), 0);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(platform::syswan::add("{\"wanMode\":1}"), 0);
    EXPECT_EQ(platform::syswan::modify("{\"wanId\":1,\"mtu\":1492}"), 0);
    EXPECT_EQ(platform::syswan::del(2), 0);
    EXPECT_EQ(platform::syswan::del(2, platform::JsonStyle::Spaced), 0);
    EXPECT_EQ(cmds.lines(),
              (Lines{"ubus call syswan all", "ubus call syswan get {\"wanId\":2}",
                     "ubus call syswan get {\"wanId\": 2}", "ubus call syswan maxId",
                     "ubus call syswan add {\"wanMode\":1}", "ubus call syswan modify {\"wanId\":1,\"mtu\":1492}",
                     "ubus call syswan del {\"wanId\":2}", "ubus call syswan del {\"wanId\": 2}"}));

    // A document that would not fit is refused, never cut.
    cmds.clear();
    const std::string big = "{\"pppUser\":\"" + std::string(platform::syswan::kMaxDocument, 'u') + "\"}";
    EXPECT_EQ(platform::syswan::modify(big), -1);
    EXPECT_EQ(platform::syswan::add(big), -1);
    EXPECT_TRUE(cmds.calls().empty());

    cmds.on({"ubus", "call", "syswan", "del"}, {4, ""});
    EXPECT_EQ(platform::syswan::del(7), 4) << "the client's status as it is";
}

TEST(Syswan, MaxIdFromItsOutput)
{
    const struct {
        const char *text;
        unsigned id;
    } cases[] = {
        {"{\n\t\"maxId\": 3\n}\n", 3},
        {"{\"maxId\":12}", 12},
        {"{\"maxId\" : 4294967295}", 4294967295u},
        {"{\"maxId\": 4294967296}", 0},
        {"{\"maxId\": -1}", 0},
        {"{\"maxId\": \"2\"}", 0},
        {"{\"maxId\": true}", 0},
        {"{\"maxIds\": 2, \"maxId\": 5}", 5},
        {"{\"wanId\": 2}", 0},
        {"{\"maxId\": ", 0},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(platform::syswan::max_id_from_output(c.text), c.id) << c.text;
}

}  // namespace
