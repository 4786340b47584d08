// The WAN, IPTV, smart QoS and firewall settings end to end in the sandboxed
// router: a management script calls hostcall with the real lua5.1, agentsim
// on /tmp/mqtt_ext_if.sock applies each request through the exported
// functions of the same hostcall.so (fixture "settings"), and the WAN
// service, the call log, UCI and syslog show what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/hostcall/lua_prelude.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/json_reader.h"

namespace {

const std::string kSource = RT_TEST_SOURCE_DIR;
const std::string kFixture = kSource + "/tests/hostcall/fixtures/settings";

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        RT_SANDBOX_REQUIRE();
        sb.set_binary_dir(bin);
        ASSERT_TRUE(sb.up({kFixture}));
    }

    // Runs a management script; returns what it printed.
    std::string script(const std::string &chunk)
    {
        std::string out;
        EXPECT_EQ(sb.exec({hc_sandbox::lua_interpreter(), "-e",
                           hc_sandbox::lua_prelude(bin, kSource) + "local h = require 'hostcall'\n" + chunk},
                          &out),
                  0)
            << out;
        return out;
    }

    // Waits until agentsim has logged `needle` n times in all.
    bool applied(const std::string &needle, int n, int timeout_ms = 10000)
    {
        for (int waited = 0;; waited += 50) {
            const std::string log = sb.read("tmp/agentsim.log");
            int seen = 0;
            for (std::size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++seen;
            if (seen >= n) return true;
            if (waited >= timeout_ms) {
                ADD_FAILURE() << "agentsim log:\n" << log;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    rt::json::Value wan_service() const
    {
        auto v = rt::json::parse(sb.read("syswan.json"));
        EXPECT_TRUE(v) << sb.read("syswan.json");
        return v ? *v : rt::json::Value{};
    }

    // The ubus calls of `method` on syswan so far: each one's document.
    std::vector<std::string> syswan_documents(const std::string &method) const
    {
        std::vector<std::string> docs;
        for (const rt::Call &c : sb.calls())
            if (c.is("ubus") && c.argv.size() == 5 && c.argv[2] == "syswan" && c.argv[3] == method)
                docs.push_back(c.argv[4]);
        return docs;
    }

    static std::string text(const rt::json::Value &conn, const char *key)
    {
        const rt::json::Value *v = conn.get(key);
        return v ? v->text : "<missing>";
    }

    const std::string bin = hc_sandbox::binary_dir(kSource);
    rt::Sandbox sb;
};

TEST_F(Settings, WanChangesReachTheWanService)
{
    // No connection yet: the first change adds one.
    ASSERT_TRUE(sb.write("syswan.json", "{}"));
    script("h.set_wan_cfg('dhcp', 0)");
    ASSERT_TRUE(applied("apply: platform_set_wan_cfg returned 0", 1));
    ASSERT_EQ(syswan_documents("add").size(), 1u);
    auto wan = wan_service();
    ASSERT_EQ(wan.members.size(), 1u);
    EXPECT_EQ(text(wan.members[0].second, "ipMode"), "0");
    EXPECT_EQ(text(wan.members[0].second, "ipProtocol"), "3");
    EXPECT_EQ(text(wan.members[0].second, "mtu"), "1500");
    EXPECT_FALSE(wan.members[0].second.get("vlanMode")->boolean);

    // Then connection 1 is replaced.
    script("h.set_wan_cfg('static', '192.0.2.10', '255.255.255.0', '192.0.2.1', '8.8.8.8', '0.0.0.0', 35)");
    ASSERT_TRUE(applied("apply: platform_set_wan_cfg returned 0", 2));
    wan = wan_service();
    ASSERT_EQ(wan.members.size(), 1u);
    const rt::json::Value *c = wan.get("1");
    ASSERT_TRUE(c);
    EXPECT_EQ(text(*c, "ipMode"), "1");
    EXPECT_EQ(text(*c, "ip"), "192.0.2.10");
    EXPECT_EQ(text(*c, "gateway"), "192.0.2.1");
    EXPECT_EQ(text(*c, "priDns"), "8.8.8.8");
    EXPECT_EQ(text(*c, "secDns"), "");
    EXPECT_EQ(text(*c, "vid"), "35");
    EXPECT_TRUE(c->get("vlanMode")->boolean);
    ASSERT_EQ(syswan_documents("modify").size(), 1u);

    // Hostile texts arrive as they were typed, and nothing runs them.
    const std::string user = "u\"1'`touch /tmp/pwned`";
    const std::string pwd = "p\"w'$(touch /tmp/pwned)\\x\ny";
    const std::string serv = "}, \"pppPwd\": \"";
    script("h.set_wan_cfg('pppoe', " + hc_sandbox::lua_text(user) +
           ", [==[p\"w'$(touch /tmp/pwned)\\x]==] .. '\\ny', " + hc_sandbox::lua_text(serv) + ", 0)");
    ASSERT_TRUE(applied("apply: platform_set_wan_cfg returned 0", 3));
    wan = wan_service();
    ASSERT_EQ(wan.members.size(), 1u);
    c = wan.get("1");
    ASSERT_TRUE(c);
    EXPECT_EQ(text(*c, "ipMode"), "2");
    EXPECT_EQ(text(*c, "pppUser"), user);
    EXPECT_EQ(text(*c, "pppPwd"), pwd);
    EXPECT_EQ(text(*c, "pppServName"), serv);
    EXPECT_EQ(text(*c, "mtu"), "1492");
    EXPECT_FALSE(std::filesystem::exists(sb.path("tmp/pwned")));
    const auto mods = syswan_documents("modify");
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[1].rfind("{\"wanId\":1,\"wanMode\": 1, \"ipProtocol\": 3, \"ipMode\": 2, ", 0), 0u) << mods[1];
}

TEST_F(Settings, IptvConnectionComesChangesAndGoes)
{
    rt::json::Value wan;
    // The IPTV connection is the service's second one.
    auto iptv = [&] {
        wan = wan_service();
        return wan.get("2");
    };

    script("h.lua_set_iptv_cfg(1, 1, 45, 4)");
    ASSERT_TRUE(applied("apply: platform_set_iptv_cfg returned 1", 1));
    const rt::json::Value *c = iptv();
    ASSERT_TRUE(c) << sb.read("syswan.json");
    EXPECT_EQ(text(*c, "isIptvWan"), "1");
    EXPECT_EQ(text(*c, "wanMode"), "0");
    EXPECT_EQ(text(*c, "service"), "3");
    EXPECT_EQ(text(*c, "vid"), "45");
    EXPECT_TRUE(c->get("vlanMode")->boolean);
    EXPECT_EQ(text(*c, "bind"), "000100000000");
    EXPECT_EQ(wan.members.size(), 2u);
    EXPECT_EQ(text(*wan.get("1"), "pppUser"), "user@isp") << "the Internet connection is left alone";
    // The settings page reads it back.
    EXPECT_EQ(script("local t = h.get_iptv_info() print(t.enable, t.vlan_mode, t.vlan_id, t.lan_port)"),
              "1\t1\t45\t4\n");

    script("h.lua_set_iptv_cfg(1, 0, 46, 2)");
    ASSERT_TRUE(applied("apply: platform_set_iptv_cfg returned 1", 2));
    c = iptv();
    ASSERT_TRUE(c);
    EXPECT_EQ(text(*c, "vid"), "46");
    EXPECT_FALSE(c->get("vlanMode")->boolean);
    EXPECT_EQ(text(*c, "bind"), "010000000000");
    EXPECT_EQ(wan.members.size(), 2u);
    ASSERT_EQ(syswan_documents("modify").size(), 1u);
    EXPECT_EQ(syswan_documents("modify")[0].rfind("{\"wanId\":2,\"wanMode\": 0, ", 0), 0u);

    script("h.lua_set_iptv_cfg(2, 1, 47, 3)");  // neither on nor off: nothing
    script("h.lua_set_iptv_cfg(0, 0, 0, 0)");
    ASSERT_TRUE(applied("apply: platform_set_iptv_cfg returned 1", 4));
    EXPECT_FALSE(iptv());
    EXPECT_EQ(syswan_documents("del"), std::vector<std::string>{"{\"wanId\": 2}"});
    EXPECT_EQ(syswan_documents("add").size(), 1u);

    script("h.lua_set_smart_qos_cfg(1)");
    ASSERT_TRUE(applied("apply: platform_set_smart_qos_cfg returned 0", 1));
    EXPECT_TRUE(sb.wait_for_call("ubus", "smart_qos smart_qos_set {\"enable\": 1,\"mode\": 0}", 1000));
}

TEST_F(Settings, FirewallThroughTheAgentAndAlone)
{
    auto uci = [&](const char *key) { return sb.uci_get(key).value_or("<missing>"); };
    auto zkt_lines = [&]() {
        std::vector<std::string> out;
        const std::string log = sb.read("syslog.log");
        for (std::size_t p = 0, e; p < log.size(); p = e + 1) {
            e = log.find('\n', p);
            if (e == std::string::npos) e = log.size();
            const std::string line = log.substr(p, e - p);
            const std::size_t z = line.find(": zkt_fw: ");
            if (z != std::string::npos) out.push_back(line.substr(0, line.find('>') + 1) + line.substr(z + 2));
        }
        return out;
    };

    script("h.set_firewall_cfg('hight', '1', '1', '1', '0', '1', '1', '2')");
    EXPECT_EQ(uci("firewall.@defaults[0].firewall_level"), "1");
    for (const char *rule : {"wan_telnet", "wan_ssh", "wan_http", "wan_ping", "wan_https"})
        EXPECT_EQ(uci((std::string("firewall.") + rule + ".target").c_str()), "DROP") << rule;
    EXPECT_EQ(uci("firewall.@defaults[0].synflood_protect"), "1");
    EXPECT_EQ(uci("firewall.@defaults[0].drop_invalid"), "1");
    EXPECT_EQ(uci("network.@device[0].sendredirects"), "0");
    EXPECT_EQ(uci("uhttpd.main.rfc1918_filter"), "1");
    EXPECT_EQ(uci("dhcp.@dnsmasq[0].rebind_protection"), "1");
    EXPECT_EQ(uci("network.@device[0].rpfilter"), "strict");
    ASSERT_TRUE(applied("name=MQTT_EXT_MSG_FIREWALL_RELOAD len=100", 1));
    EXPECT_NE(sb.read("tmp/agentsim.log")
                  .find("command=\"reload_config;/etc/init.d/firewall reload;/etc/init.d/uhttpd reload;"
                        "/etc/init.d/dnsmasq restart\""),
              std::string::npos);
    const std::vector<std::string> with_agent = {
        "<14>zkt_fw: set cfg start level=hight prevent_dos=1 smart_prevent=1 drop_invalid=1 send_icmp_redirects=0 "
        "rfc1918_filter=1 dns_anti_fraud=1 reverse_path_filter=2",
        "<14>zkt_fw: set firewall level=hight",
        "<14>zkt_fw: set firewall.@defaults[0].synflood_protect=1",
        "<14>zkt_fw: set firewall.@defaults[0].drop_invalid=1",
        "<14>zkt_fw: set network.@device[0].sendredirects=0",
        "<14>zkt_fw: set uhttpd.main.rfc1918_filter=1",
        "<14>zkt_fw: set dhcp.@dnsmasq[0].rebind_protection=1",
        "<14>zkt_fw: set network.@device[0].rpfilter=strict",
        "<14>zkt_fw: send reload command: reload_config;/etc/init.d/firewall reload;/etc/init.d/uhttpd reload;"
        "/etc/init.d/dnsmasq restart",
        "<14>zkt_fw: reload command sent",
        "<14>zkt_fw: set cfg done",
    };
    EXPECT_EQ(zkt_lines(), with_agent);
    for (const rt::Call &c : sb.calls()) EXPECT_FALSE(c.is("reload_config")) << "the agent reloads";
    // The settings page reads them back.
    EXPECT_EQ(script("local t = h.get_firewall_info() print(t.level, t.prevent_dos, t.drop_invalid_packets, "
                     "t.send_icmp_redirects, t.rfc1918_ip_filter, t.dns_anti_fraud, t.reverse_path_filter)"),
              "hight\t1\t1\t0\t1\t1\t2\n");

    // Without the agent the router commits and reloads itself, step by step.
    std::filesystem::remove(sb.path("tmp/mqtt_ext_if.sock"));
    const std::size_t from = sb.calls().size();
    script("h.set_firewall_cfg('normal', nil, nil, nil, nil, nil, nil, '1; touch /tmp/pwned')");
    EXPECT_EQ(uci("firewall.@defaults[0].firewall_level"), "<missing>");
    EXPECT_EQ(uci("firewall.wan_ssh.target"), "DROP");
    EXPECT_EQ(uci("network.@device[0].rpfilter"), "loose");
    std::vector<std::string> ran;
    const auto calls = sb.calls();
    for (std::size_t i = from; i < calls.size(); ++i)
        ran.push_back(calls[i].prog + (calls[i].args().empty() ? "" : " " + calls[i].args()));
    EXPECT_EQ(ran, (std::vector<std::string>{"uci commit firewall", "uci commit network", "uci commit uhttpd",
                                             "uci commit dhcp", "reload_config", "/etc/init.d/firewall reload",
                                             "/etc/init.d/uhttpd reload", "/etc/init.d/dnsmasq restart"}));
    const auto lines = zkt_lines();
    ASSERT_GT(lines.size(), with_agent.size() + 2);
    EXPECT_EQ(lines[lines.size() - 2], "<11>zkt_fw: send reload command failed, execute locally");
    EXPECT_EQ(lines.back(), "<14>zkt_fw: set cfg done");
    EXPECT_FALSE(std::filesystem::exists(sb.path("tmp/pwned")));
}

// The two example scripts of the module's reference, as a script writer
// runs them.
TEST_F(Settings, ReferenceExamplesRun)
{
    const std::string dir = "HOSTCALL_SRC .. '/hostcall/examples/";
    // Identity and statistics: every line the status page needs.
    const std::string shown = script("dofile(" + dir + "identity_stats.lua')");
    for (const char *line :
         {"mac\t00:11:22:33:44:55\n", "model\tunknown\n", "\ncpu_usage\t", "\nmemory_free\t", "\nwan_port\t",
          "\nwan_kib_s\t0 up, 0 down\n", "\nfirewall_level\tnormal\n", "\niptv\toff\n", "\nai_qos\t"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in:\n" << shown;

    // The WAN to PPPoE and back to DHCP, each waited for in the WAN service.
    EXPECT_EQ(script("dofile(" + dir + "wan_pppoe.lua')"), "pppoe\tapplied\ndhcp\tapplied\n");
    const auto docs = syswan_documents("modify");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_NE(docs[0].find("\"ipMode\": 2, "), std::string::npos) << docs[0];
    EXPECT_NE(docs[0].find("\"pppUser\": \"subscriber@isp.example\", \"pppPwd\": \"pa:ss@word\""), std::string::npos)
        << docs[0];
    EXPECT_NE(docs[1].find("\"ipMode\": 0, "), std::string::npos) << docs[1];
    const rt::json::Value wan = wan_service();
    ASSERT_TRUE(wan.get("1"));
    EXPECT_EQ(text(*wan.get("1"), "ipMode"), "0");
    EXPECT_EQ(text(*wan.get("1"), "pppUser"), "");
}

}  // namespace
