// The firewall page's settings: the UCI options each argument writes, the
// reload request to the agent, and the local reload when the agent is away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostcall/core/agent_msg.h"
#include "hostcall/core/firewall_cfg.h"
#include "hostcall/test/agent_fixture.h"
#include "hostcall/test/hc_test.h"
#include "platform/zkuci.h"
#include "tests/support/fake_commands.h"
#include "tests/support/hex.h"
#include "tests/support/syslog_capture.h"

namespace {

const char *const kRules[] = {"wan_telnet", "wan_ssh", "wan_http", "wan_ping", "wan_https"};

class SetFirewallCfg : public AgentTest {
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        std::string rules;
        for (const char *r : kRules) rules += std::string("\nconfig rule '") + r + "'\n\toption target 'ACCEPT'\n";
        root_.write("/etc/config/firewall", "config defaults\n\toption firewall_level '1'\n" + rules);
        root_.write("/etc/config/network", "config device\n\toption name 'br-lan'\n");
        root_.write("/etc/config/uhttpd", "config uhttpd 'main'\n\toption listen_http '0.0.0.0:80'\n");
        root_.write("/etc/config/dhcp", "config dnsmasq\n\toption domainneeded '1'\n");
    }

    // The syslog lines, each with its priority in front.
    std::vector<std::string> logged() const
    {
        std::vector<std::string> out;
        for (const rt::SyslogLine &l : syslog_.lines()) out.push_back("<" + std::to_string(l.priority) + ">" + l.text);
        return out;
    }
    rt::SyslogCapture syslog_;

    // "" when the option is missing.
    static std::string get(const char *pkg, const char *sec, const char *opt)
    {
        char buf[64] = "";
        return zkuci_get(pkg, sec, opt, buf, sizeof buf) == 0 ? buf : "";
    }
    std::string config() const
    {
        std::string all;
        for (const char *p : {"firewall", "network", "uhttpd", "dhcp"})
            all += root_.read(std::string("/etc/config/") + p);
        return all;
    }

    hc_test::Lua lua;
    rt::FakeCommands cmds;
};

const char *const kLocalReload[] = {
    "uci commit firewall", "uci commit network",          "uci commit uhttpd",         "uci commit dhcp",
    "reload_config",       "/etc/init.d/firewall reload", "/etc/init.d/uhttpd reload", "/etc/init.d/dnsmasq restart",
};

const char *const kSkipLines[] = {
    "<6>zkt_fw: skip set firewall.@defaults[0].drop_invalid because value is NULL",
    "<6>zkt_fw: skip set network.@device[0].sendredirects because value is NULL",
    "<6>zkt_fw: skip set uhttpd.main.rfc1918_filter because value is NULL",
    "<6>zkt_fw: skip set dhcp.@dnsmasq[0].rebind_protection because value is NULL",
    "<6>zkt_fw: skip set network.@device[0].rpfilter because value is NULL",
};
const std::string kSendLine = std::string("<6>zkt_fw: send reload command: ") + hc::kFirewallReload;

std::vector<std::string> lines(std::initializer_list<std::string> head, std::initializer_list<std::string> tail)
{
    std::vector<std::string> v(head);
    v.insert(v.end(), std::begin(kSkipLines), std::end(kSkipLines));
    v.push_back(kSendLine);
    v.insert(v.end(), tail);
    return v;
}

TEST_F(SetFirewallCfg, NoArgumentsChangeNothingAndStillAskForTheReload)
{
    ASSERT_TRUE(start());
    const std::string before = config();
    ASSERT_EQ(lua.run("assert(select('#', hostcall.set_firewall_cfg()) == 0)"), "");
    ASSERT_TRUE(sim_.wait_requests(1));
    EXPECT_EQ(config(), before);
    EXPECT_TRUE(cmds.lines().empty());
    EXPECT_EQ(logged(),
              lines({"<6>zkt_fw: set cfg start level=NULL prevent_dos=NULL smart_prevent=NULL drop_invalid=NULL "
                     "send_icmp_redirects=NULL rfc1918_filter=NULL dns_anti_fraud=NULL "
                     "reverse_path_filter=NULL"},
                    {"<6>zkt_fw: reload command sent", "<6>zkt_fw: set cfg done"}));

    const auto req = sim_.requests().at(0);
    EXPECT_EQ(req.type, 83u);
    EXPECT_EQ(req.reply, "none");
    std::string payload(hc::kFirewallReload);
    payload.resize(100, '\0');
    EXPECT_EQ(req.frame, "72544b5a53006400" + rt::to_hex(reinterpret_cast<const uint8_t *>(payload.data()), 100));
}

TEST_F(SetFirewallCfg, EachArgumentWritesItsOption)
{
    ASSERT_TRUE(start());
    struct Opt {
        const char *pkg, *sec, *opt;
    };
    const Opt level{"firewall", "@defaults[0]", "firewall_level"}, dos{"firewall", "@defaults[0]", "synflood_protect"},
        drop{"firewall", "@defaults[0]", "drop_invalid"}, redirects{"network", "@device[0]", "sendredirects"},
        rfc{"uhttpd", "main", "rfc1918_filter"}, rebind{"dhcp", "@dnsmasq[0]", "rebind_protection"},
        rp{"network", "@device[0]", "rpfilter"};
    struct Row {
        const char *args;
        std::vector<std::pair<Opt, const char *>> want;  // "" = missing
        const char *line;                                // one of the lines it logs
        const char *rule_target = "ACCEPT";
    } rows[] = {
        {"'hight'", {{level, "1"}}, "zkt_fw: set firewall level=hight", "DROP"},
        {"'normal'", {{level, ""}}, "zkt_fw: set firewall level=default"},  // rule targets stay as they are
        {"nil, '1', nil, 'true', '0', 'x1y', 1",
         {{dos, "1"}, {drop, "0"}, {redirects, "0"}, {rfc, "1"}, {rebind, "1"}},
         "zkt_fw: set uhttpd.main.rfc1918_filter=1"},
        {"nil, 'true', 'anything', '10', 'on', 0, '', 'yes'",
         {{dos, "0"}, {drop, "1"}, {redirects, "0"}, {rfc, "0"}, {rebind, "0"}, {rp, "none"}},
         "zkt_fw: set firewall.@defaults[0].synflood_protect=0"},
        {"nil, nil, nil, nil, nil, nil, nil, '12'", {{rp, "loose"}}, "zkt_fw: set network.@device[0].rpfilter=loose"},
        {"nil, nil, nil, nil, nil, nil, nil, 2", {{rp, "strict"}}, "zkt_fw: set network.@device[0].rpfilter=strict"},
        {"nil, nil, nil, nil, nil, nil, nil, 'loose'", {{rp, "none"}}, "zkt_fw: set network.@device[0].rpfilter=none"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args);
        syslog_.clear();
        // Start from the opposite of what the row wants.
        for (const auto &[o, v] : row.want) zkuci_set(o.pkg, o.sec, o.opt, *v ? "other" : "1");
        for (const char *r : kRules) zkuci_set("firewall", r, "target", "ACCEPT");
        ASSERT_EQ(lua.run(std::string("hostcall.set_firewall_cfg(") + row.args + ")"), "");
        for (const auto &[o, v] : row.want) EXPECT_EQ(get(o.pkg, o.sec, o.opt), v) << o.opt;
        for (const char *r : kRules) EXPECT_EQ(get("firewall", r, "target"), row.rule_target);
        const std::vector<std::string> seen = logged();
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::string("<6>") + row.line), seen.end());
    }
    ASSERT_TRUE(sim_.wait_requests(std::size(rows)));
    EXPECT_TRUE(cmds.lines().empty());  // the agent reloads
}

TEST_F(SetFirewallCfg, WithoutTheAgentCommitsAndReloadsLocally)
{
    ASSERT_TRUE(root_.write("/tmp/lua_c_log", "1\n"));
    ASSERT_EQ(lua.run("hostcall.set_firewall_cfg('hight', '1')"), "");
    EXPECT_EQ(get("firewall", "@defaults[0]", "firewall_level"), "1");
    EXPECT_EQ(cmds.lines(), std::vector<std::string>(std::begin(kLocalReload), std::end(kLocalReload)));
    EXPECT_EQ(logged(),
              lines({"<6>zkt_fw: set cfg start level=hight prevent_dos=1 smart_prevent=NULL drop_invalid=NULL "
                     "send_icmp_redirects=NULL rfc1918_filter=NULL dns_anti_fraud=NULL "
                     "reverse_path_filter=NULL",
                     "<6>zkt_fw: set firewall level=hight", "<6>zkt_fw: set firewall.@defaults[0].synflood_protect=1"},
                    {"<3>zkt_fw: send reload command failed, execute locally", "<6>zkt_fw: set cfg done"}));
    EXPECT_NE(root_.read("/tmp/lua_c_log").find("[set_firewall_cfg]"), std::string::npos);
    EXPECT_NE(root_.read("/tmp/lua_c_log").find("] Error: Failed to send firewall reload command to MQTT process\n"),
              std::string::npos);
}

}  // namespace
