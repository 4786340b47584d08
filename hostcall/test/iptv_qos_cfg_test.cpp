// IPTV and smart QoS: what the scripts send the agent, and the WAN service
// and smart_qos calls the agent's entry points make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostcall/core/iptv_qos_cfg.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/agent_fixture.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"
#include "tests/support/json_reader.h"

namespace {

using Lines = std::vector<std::string>;

class LuaSetIptvQos : public AgentTest {
protected:
    hc_test::Lua lua;
};

TEST_F(LuaSetIptvQos, SettingsGoToTheAgentAsSigned32BitValues)
{
    ASSERT_TRUE(start());
    const struct {
        const char *call;
        const char *frame;
    } rows[] = {
        {"lua_set_iptv_cfg(1, 1, 45, 4)",
         "72544b5a50001000"
         "01000000"
         "01000000"
         "2d000000"
         "04000000"},
        // Truncated toward zero; beyond the range, its end; missing: 0.
        {"lua_set_iptv_cfg(0.9, -1.5, 3e10)",
         "72544b5a50001000"
         "00000000"
         "ffffffff"
         "ffffff7f"
         "00000000"},
        {"lua_set_smart_qos_cfg(1)",
         "72544b5a51000800"
         "01000000"
         "00000000"},
        {"lua_set_smart_qos_cfg()",
         "72544b5a51000800"
         "00000000"
         "00000000"},
    };
    for (const auto &row : rows)
        ASSERT_EQ(lua.run(std::string("assert(select('#', hostcall.") + row.call + ") == 0)"), "");
    ASSERT_TRUE(sim_.wait_requests(std::size(rows)));
    const auto got = sim_.requests();
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(got[i].frame, rows[i].frame) << rows[i].call;
        EXPECT_EQ(got[i].reply, "none") << rows[i].call;
    }
}

TEST_F(LuaSetIptvQos, NoAgentIsLogged)
{
    ASSERT_TRUE(root_.write("/tmp/lua_c_log", "1\n"));
    ASSERT_EQ(lua.run("hostcall.lua_set_iptv_cfg(1, 1, 45, 4) hostcall.lua_set_smart_qos_cfg(1)"), "");
    const std::string log = root_.read("/tmp/lua_c_log");
    for (const char *line : {"[lua_set_iptv_cfg]", "] Error: Failed to send IPTV config to MQTT process\n",
                             "[lua_set_smart_qos_cfg]", "] Error: Failed to send Smart QoS config to MQTT process\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
}

// ---- platform_set_iptv_cfg, platform_set_smart_qos_cfg ----

constexpr const char *kIptvObject =
    R"({"wanMode": 0, "ipProtocol": 3, "ipMode": 0, "napt": false, "vlanMode": true, "vid": 45, "prio": 1, )"
    R"("mtu": 1500, "service": 3, "disableLanDhcp": true, "bind": "000100000000", "autoDns": true, "priDns": "", )"
    R"("secDns": "", "autoDnsV6": true, "priDnsV6": "", "secDnsV6": "", "ip": "", "mask": "", "gateway": "", )"
    R"("ipv6PrefixProxy": true, "ipv6Addr": "", "ipv6Gateway": "", "ipv6Prefix": "", "pppUser": "", "pppPwd": "", )"
    R"("pppServName": "", "dailMode": true, "ipv6DsLite": false, "ipv6AddrDsLite": "", "isIptvWan": 1})";

// The service's connections as `syswan all` prints them.
std::string all_with(const char *iptv_id)
{
    const std::string internet = hc_test::syswan_connection(1, "\t\t\"wanMode\": 1,\n\t\t\"isIptvWan\": 0");
    if (!iptv_id) return hc_test::syswan_all({internet});
    return hc_test::syswan_all(
        {internet, hc_test::syswan_connection(std::stoi(iptv_id), "\t\t\"wanMode\": 0,\n\t\t\"isIptvWan\": 1")});
}

class PlatformSetIptvCfg : public ::testing::Test {
protected:
    // The calls after the lookup, with the IPTV connection iptv_id (or none).
    Lines apply(const char *iptv_id, int enable, int vlan_mode, int vlan_id, int lan_port)
    {
        cmds.clear();
        cmds.on({"ubus", "call", "syswan", "all"}, {0, all_with(iptv_id)});
        EXPECT_EQ(platform_set_iptv_cfg(enable, vlan_mode, vlan_id, lan_port), 1);
        EXPECT_TRUE(clock.sleeps().empty()) << "the IPTV connection is put without a pause";
        Lines l = cmds.lines();
        EXPECT_EQ(l.at(0), "ubus call syswan all");
        return Lines(l.begin() + 1, l.end());
    }
    std::string document(std::size_t i = 0) const { return cmds.calls().at(1 + i).argv.at(4); }

    hc_test::Root root;
    hc_test::Clock clock;
    rt::FakeCommands cmds;
};

TEST_F(PlatformSetIptvCfg, AddModifyAndDeleteDocumentsAreExact)
{
    EXPECT_EQ(apply(nullptr, 1, 1, 45, 4), Lines{std::string("ubus call syswan add ") + kIptvObject});
    auto v = rt::json::parse(document());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->members.size(), 31u);
    EXPECT_EQ(v->members.back().first, "isIptvWan");
    EXPECT_EQ(v->get("bind")->text, "000100000000");

    // An IPTV connection with id 2 is replaced, not added beside.
    EXPECT_EQ(apply("2", 1, 1, 45, 4), Lines{std::string("ubus call syswan modify {\"wanId\":2,") + (kIptvObject + 1)});
    v = rt::json::parse(document());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->members.at(0).first, "wanId");
    EXPECT_EQ(v->members.at(0).second.text, "2");
    EXPECT_EQ(v->members.size(), 32u);

    EXPECT_EQ(apply("2", 0, 1, 45, 4), Lines{"ubus call syswan del {\"wanId\": 2}"});
    ASSERT_TRUE(rt::json::parse(document()));
    EXPECT_EQ(apply(nullptr, 0, 0, 0, 0), Lines{}) << "nothing to delete";
    EXPECT_EQ(apply("2", 2, 1, 45, 4), Lines{}) << "enable 2 changes nothing";
    EXPECT_EQ(apply("2", -1, 1, 45, 4), Lines{});

    // A failing service call (replacing connection 2) is logged under the
    // agent's entry point; the result stays 1.
    root.write("/tmp/lua_c_log", "1\n");
    cmds.on({"ubus", "call", "syswan", "modify"}, {4, ""});
    EXPECT_EQ(platform_set_iptv_cfg(1, 1, 45, 4), 1);
    EXPECT_TRUE(
        hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_set_iptv_cfg", "syswan modify exited with 4\r\n"))
        << root.read("/tmp/lua_c_log");
}

TEST_F(PlatformSetIptvCfg, VlanAndBoundPort)
{
    const struct {
        int vlan_mode, vlan_id, lan_port;
        bool tagged;
        const char *vid;
        const char *bind;
    } cases[] = {
        {1, 45, 4, true, "45", "000100000000"},         {0, 45, 1, false, "45", "100000000000"},
        {7, 100, 12, true, "100", "000000000001"},      {1, 10, 0, true, "10", "000000000000"},
        {1, 10, 13, true, "10", "000000000000"},        {1, 10, -3, true, "10", "000000000000"},
        {1, -1, 2, true, "4294967295", "010000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.lan_port));
        const auto v = rt::json::parse(std::string(hc::iptv_object(c.vlan_mode, c.vlan_id, c.lan_port).view()));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->get("vlanMode")->boolean, c.tagged);
        EXPECT_EQ(v->get("vid")->text, c.vid);
        EXPECT_EQ(v->get("bind")->text, c.bind);
    }
}

TEST_F(PlatformSetIptvCfg, SmartQosTakesTheServicesAnswer)
{
    EXPECT_EQ(platform_set_smart_qos_cfg(1, 0), 0);
    cmds.on({"ubus", "call", "smart_qos"}, {4, ""});
    EXPECT_EQ(platform_set_smart_qos_cfg(0, 2), -1);
    cmds.on({"ubus", "call", "smart_qos"}, {-1, ""});
    EXPECT_EQ(platform_set_smart_qos_cfg(1, 0), -1);
    EXPECT_EQ(cmds.lines(), (Lines{"ubus call smart_qos smart_qos_set {\"enable\": 1,\"mode\": 0}",
                                   "ubus call smart_qos smart_qos_set {\"enable\": 0,\"mode\": 2}",
                                   "ubus call smart_qos smart_qos_set {\"enable\": 1,\"mode\": 0}"}));
    EXPECT_TRUE(rt::json::parse(cmds.calls().at(0).argv.at(4)));
}

}  // namespace
