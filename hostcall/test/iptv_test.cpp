// The IPTV connection lookup over the WAN service's answer: which object
// counts as the IPTV connection, and what of the service's text can fool it.
#include <string>

#include "hostcall/core/iptv.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

// One connection inside `syswan all`, its members indented as the client does.
std::string wan(int id, const std::string &members) { return hc_test::syswan_connection(id, "\t\t" + members); }

std::string all(const std::string &a, const std::string &b = "")
{
    return b.empty() ? hc_test::syswan_all({a}) : hc_test::syswan_all({a, b});
}

TEST(Iptv, TheFirstMarkedConnectionIsTheIptvWan)
{
    const std::string internet = wan(1, "\"wanMode\": 1,\n\t\t\"isIptvWan\": 0,\n\t\t\"pppPwd\": \"secret\"");
    const struct {
        std::string text;
        int id;
        const char *what;
    } cases[] = {
        {all(internet), -1, "no connection is marked"},
        {all(internet, wan(2, "\"vid\": 45,\n\t\t\"isIptvWan\": 1")), 2, "the second one is"},
        {all(wan(3, "\"isIptvWan\": 1"), wan(4, "\"isIptvWan\": 1")), 3, "the first of two"},
        {"", -1, "no output"},
        {"Command failed: Not found\n", -1, "an error text"},
        // The marker is the service's spacing, one blank after the colon.
        {all(wan(2, "\"isIptvWan\":1")), -1, "no blank"},
        {all(wan(2, "\"isIptvWan\":  1")), -1, "two blanks"},
        // Only the object's own members count, never text inside a value.
        {all(wan(2, "\"pppPwd\": \"\\\"isIptvWan\\\": 1\"")), -1, "the marker inside a password"},
        {all(wan(2, "\"pppPwd\": \"}{\\\"wanId\\\": 7\",\n\t\t\"isIptvWan\": 1")), 2,
         "braces and a wanId inside a password neither end the object nor name it"},
        {all(wan(2, "\"isIptvWan\": 0"), wan(5, "\"pppUser\": \"\\\"isIptvWan\\\": 1\"")), -1,
         "a marker in the next object's text"},
        // The text from "wanId" to the object's end: at most 1022 characters.
        {all(wan(2, "\"ipv6Addr\": \"" + std::string(1000, 'a') + "\",\n\t\t\"isIptvWan\": 1"),
             wan(3, "\"isIptvWan\": 1")),
         3, "an overlong object is passed over"},
        {all(wan(2, "\"ipv6Addr\": \"" + std::string(970, 'a') + "\",\n\t\t\"isIptvWan\": 1")), 2,
         "a long one within the limit counts"},
        {"{\n\t\"2\": {\n\t\t\"isIptvWan\": 1,\n\t\t\"wanId\": 2\n\t}\n}", -1, "the marker before wanId"},
        {"{\n\t\"2\": {\n\t\t\"wanId\": true,\n\t\t\"isIptvWan\": 1\n\t}\n}", -1, "a wanId that is no number"},
        {"{\n\t\"2\": {\n\t\t\"wanId\": -2,\n\t\t\"isIptvWan\": 1\n\t}\n}", -1, "a negative wanId"},
        {"{\n\t\"2\": {\n\t\t\"wanId\": 2,\n\t\t\"isIptvWan\": 1\n", -1, "an object cut off before its end"},
    };
    for (const auto &c : cases) EXPECT_EQ(hc::iptv_wan_id(c.text), c.id) << c.what;
}

TEST(Iptv, LookupAsksTheServiceOnce)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    rt::FakeCommands cmds;
    cmds.on({"ubus", "call", "syswan", "all"}, {0, all(wan(1, "\"isIptvWan\": 0"), wan(6, "\"isIptvWan\": 1"))});
    EXPECT_EQ(hc::judge_iptv_wan_exist(), 6);
    EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"ubus call syswan all"}));

    // Only the first 8191 bytes of the answer are read.
    const std::string pad = wan(1, "\"ipv6Addr\": \"" + std::string(900, 'a') + "\"");
    std::string big = "{\n";
    while (big.size() < 8100) big += pad + ",\n";
    cmds.on({"ubus", "call", "syswan", "all"}, {0, big + wan(9, "\"isIptvWan\": 1") + "\n}\n"});
    EXPECT_EQ(hc::judge_iptv_wan_exist(), -1);

    cmds.on({"ubus", "call", "syswan", "all"}, {4, ""});
    EXPECT_EQ(hc::judge_iptv_wan_exist(), -1) << "the service is absent";
    EXPECT_EQ(root.read("/tmp/lua_c_log"), "1\n") << "an absent service is no error";

    cmds.on({"ubus", "call", "syswan", "all"}, {-1, ""});
    EXPECT_EQ(hc::judge_iptv_wan_exist(), -1);
    EXPECT_NE(root.read("/tmp/lua_c_log").find("] Error: Failed to execute ubus command\n"), std::string::npos);
}

}  // namespace
