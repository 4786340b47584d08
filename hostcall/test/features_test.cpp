// The settings readers and the self-diagnosis: firewall defaults and the
// reverse-path texts, the IPTV connection's settings, the VLAN check's
// line rule, and the port speeds of boards with any number of ports.
#include <string>

#include "hostcall/core/features.h"
#include "hostcall/core/iptv.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

using Table = std::map<std::string, std::string>;

TEST(Features, FirewallTable)
{
    hc_test::Root root;
    hc_test::Lua lua;
    ASSERT_EQ(get_firewall_info(lua.L), 1);
    EXPECT_EQ(lua.strings(), (Table{{"level", "normal"},
                                    {"prevent_dos", "0"},
                                    {"smart_prevent", "0"},
                                    {"drop_invalid_packets", "0"},
                                    {"send_icmp_redirects", "1"},
                                    {"rfc1918_ip_filter", "1"},
                                    {"dns_anti_fraud", "1"},
                                    {"reverse_path_filter", "0"}}))
        << "no option set: the defaults";

    // Each option changes one entry. firewall_level 1 gives "hight", and synflood_protect,
    // drop_invalid, sendredirects and rpfilter give prevent_dos, drop_invalid_packets,
    // send_icmp_redirects and reverse_path_filter. rfc1918_filter and rebind_protection give
    // rfc1918_ip_filter and dns_anti_fraud.
    root.write("/etc/config/firewall",
               "config defaults\n\toption firewall_level '1'\n\toption synflood_protect '1'\n"
               "\toption drop_invalid '1'\n");
    root.write("/etc/config/network", "config device\n\toption sendredirects '0'\n\toption rpfilter '2'\n");
    root.write("/etc/config/uhttpd", "config uhttpd 'main'\n\toption rfc1918_filter '0'\n");
    root.write("/etc/config/dhcp", "config dnsmasq\n\toption rebind_protection '0'\n");
    // The stack is emptied so the new table is the only value on it.
    lua_settop(lua.L, 0);
    ASSERT_EQ(get_firewall_info(lua.L), 1);
    EXPECT_EQ(lua.strings(), (Table{{"level", "hight"},
                                    {"prevent_dos", "1"},
                                    {"smart_prevent", "0"},
                                    {"drop_invalid_packets", "1"},
                                    {"send_icmp_redirects", "0"},
                                    {"rfc1918_ip_filter", "0"},
                                    {"dns_anti_fraud", "0"},
                                    {"reverse_path_filter", "2"}}));

    const struct {
        const char *text;
        unsigned value;
    } rp[] = {{"loose", 1}, {"1", 1}, {"strict", 2}, {"2", 2}, {"none", 0}, {"12", 0}, {"Loose", 0}, {nullptr, 0}};
    for (const auto &c : rp) EXPECT_EQ(hc::rpfilter_value(c.text), c.value) << (c.text ? c.text : "missing");

    root.write("/etc/config/firewall", "config defaults\n\toption firewall_level '2'\n");
    hc::FirewallInfo f;
    hc::read_firewall_info(f);
    EXPECT_EQ(f.level, 0) << "only 1 is the high level";
}

TEST(Features, QosTable)
{
    hc_test::Root root;
    hc_test::Lua lua;
    // enable '257' gives 1 because 257 & 0xff is 1; '1000' gives 100 because only its first three
    // digits are kept; 'on' holds no number and gives 0.
    const struct {
        const char *config;
        const char *ai_qos;
    } cases[] = {
        {"", "0"},
        {"config smart_qos 'smart_qos'\n\toption enable '1'\n", "1"},
        {"config smart_qos 'smart_qos'\n\toption enable '257'\n", "1"},     // its low byte
        {"config smart_qos 'smart_qos'\n\toption enable '1000'\n", "100"},  // read into 4 bytes
        {"config smart_qos 'smart_qos'\n\toption enable 'on'\n", "0"},
    };
    for (const auto &c : cases) {
        root.write("/etc/config/smart_qos", c.config);
        lua_settop(lua.L, 0);
        ASSERT_EQ(get_qos_info(lua.L), 1);
        EXPECT_EQ(lua.strings(), (Table{{"ai_qos", c.ai_qos}})) << c.config;
    }
}

TEST(Features, IptvSettingsOfTheConnection)
{
    // bind is read as 12 port flags, character i standing for LAN port i, and lan_port is the OR
    // of the flagged port numbers: 000100000000 gives 4 and 1x1 gives 1 | 3. vlanMode needs a
    // blank after its colon while vid does not, as the fourth case shows. Keys inside the pppPwd
    // string, and a vid of true, are not taken.
    const struct {
        const char *get;
        int vlan_mode, vlan_id, lan_port;
    } cases[] = {
        {"{\n\t\"wanId\": 2,\n\t\"vlanMode\": true,\n\t\"vid\": 45,\n\t\"bind\": \"000100000000\"\n}", 1, 45, 4},
        {"{\"vlanMode\": false, \"vid\": 45, \"bind\": \"001000000000\"}", 0, 45, 3},
        {"{\"vlanMode\": true, \"bind\": \"110000000000\"}", 1, 0, 3},  // ports 1 and 2: 1 | 2
        {"{\"vlanMode\":true, \"vid\":7, \"bind\":\"000000000001\"}", 0, 7, 12},
        {"{\"bind\": \"0000000000001\"}", 0, 0, 0},  // a 13th port is not read
        {"{\"bind\": \"1x1\"}", 0, 0, 1 | 3},
        {"{\"pppPwd\": \"\\\"vlanMode\\\": true, \\\"vid\\\": 9\", \"vid\": 3}", 0, 3, 0},
        {"{\"vid\": true}", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto &c : cases) {
        // enable and wan_port are preset and left unchanged by iptv_settings; the other fields are
        // overwritten, with 0 where the text gives nothing.
        hc::IptvInfo info{1, 9, 9, 5, 9};
        hc::iptv_settings(c.get, info);
        EXPECT_EQ(info.vlan_mode, c.vlan_mode) << c.get;
        EXPECT_EQ(info.vlan_id, c.vlan_id) << c.get;
        EXPECT_EQ(info.lan_port, c.lan_port) << c.get;
        EXPECT_EQ(info.enable, 1);
        EXPECT_EQ(info.wan_port, 5);
    }
}

TEST(Features, IptvTable)
{
    hc_test::Root root;
    hc_test::Lua lua;
    rt::FakeCommands cmds;
    // detected_linkid 2 becomes wan_port in each call below.
    root.write("/etc/config/auto_wan", "config auto_wan 'auto_wan'\n\toption detected_linkid '2'\n");
    const std::string internet = "{\n\t\"1\": {\n\t\t\"wanId\": 1,\n\t\t\"isIptvWan\": 0\n\t}";

    cmds.on({"ubus", "call", "syswan", "all"}, {0, internet + "\n}\n"});
    // No connection has isIptvWan 1, so no get is run and enable stays 0.
    ASSERT_EQ(get_iptv_info(lua.L), 1);
    EXPECT_EQ(lua.strings(),
              (Table{{"enable", "0"}, {"vlan_mode", "0"}, {"vlan_id", "0"}, {"wan_port", "2"}, {"lan_port", "0"}}));
    EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"ubus call syswan all"})) << "no IPTV connection to get";

    cmds.clear();
    cmds.on({"ubus", "call", "syswan", "all"},
            {0, internet + ",\n\t\"3\": {\n\t\t\"wanId\": 3,\n\t\t\"isIptvWan\": 1\n\t}\n}\n"});
    // Connection 3 is the IPTV one, so the get is asked for wanId 3, and its vlanMode, vid and
    // bind fill the table.
    cmds.on({"ubus", "call", "syswan", "get"},
            {0,
             "{\n\t\"wanId\": 3,\n\t\"vlanMode\": true,\n\t\"vid\": 45,\n\t\"bind\": \"001000000000\",\n\t"
             "\"isIptvWan\": 1\n}\n"});
    lua_settop(lua.L, 0);
    ASSERT_EQ(get_iptv_info(lua.L), 1);
    EXPECT_EQ(lua.strings(),
              (Table{{"enable", "1"}, {"vlan_mode", "1"}, {"vlan_id", "45"}, {"wan_port", "2"}, {"lan_port", "3"}}));
    EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"ubus call syswan all", "ubus call syswan get {\"wanId\": 3}"}));

    // The get cannot run: all four 0, and the error is logged.
    root.write("/tmp/lua_c_log", "1\n");
    // This later rule for the same argv replaces the successful answer given above.
    cmds.on({"ubus", "call", "syswan", "get"}, {-1, ""});
    lua_settop(lua.L, 0);
    ASSERT_EQ(get_iptv_info(lua.L), 1);
    EXPECT_EQ(lua.strings(),
              (Table{{"enable", "0"}, {"vlan_mode", "0"}, {"vlan_id", "0"}, {"wan_port", "2"}, {"lan_port", "0"}}));
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "find_iptv_wan",
                                    "Error: Failed to execute ubus get command\n"))
        << root.read("/tmp/lua_c_log");
}

TEST(Features, VidLineRule)
{
    // A line matches when "vid": is followed by one blank, the id's digits and then a character
    // that is not a digit; ids 0 and 4294967295 cover the whole unsigned range.
    const struct {
        const char *line;
        unsigned vid;
        bool match;
    } cases[] = {
        {"\t\t\"vid\": 10,", 10, true},
        {"\t\t\"vid\": 100,", 10, false},  // only VLAN 100 exists
        {"\t\t\"vid\": 10,", 100, false},
        {"\t\t\"vid\": 10}", 10, true},
        {"\t\t\"vid\": 10 ", 10, true},
        {"\t\t\"vid\": 10", 10, false},  // grep's [^0-9] needs a character after the id
        {"\t\t\"vid\":10,", 10, false},  // the second search wants one blank
        {"\t\t\"vid\":  10,", 10, false},
        {"\t\t\"vid\": 10x", 10, false},
        {"\"vid\": 100, \"vid\": 10,", 10, false},  // the first "vid": 10 decides
        {"\t\t\"pppPwd\": \"\\\"vid\\\": 10,\",", 10, false},
        {"\t\t\"vid\": 0,", 0, true},
        {"\t\t\"vid\": 4294967295,", 4294967295u, true},
    };
    for (const auto &c : cases) EXPECT_EQ(hc::vid_line_matches(c.line, c.vid), c.match) << c.line << " / " << c.vid;
    // Only the first 511 characters are searched.
    std::string pad(503, ' ');
    EXPECT_TRUE(hc::vid_line_matches(pad + "\"vid\": 1,", 1)) << "ends at the cut";
    EXPECT_FALSE(hc::vid_line_matches(pad + "  \"vid\": 1,", 1)) << "cut inside the id's text";
}

TEST(Features, VidCheckResults)
{
    hc_test::Root root;
    hc_test::Lua lua;
    rt::FakeCommands cmds;
    const std::string all =
        "{\n\t\"1\": {\n\t\t\"wanId\": 1,\n\t\t\"vid\": 100,\n\t\t\"mtu\": 1500\n\t},\n"
        "\t\"2\": {\n\t\t\"wanId\": 2,\n\t\t\"vid\": 45,\n\t\t\"mtu\": 1500\n\t}\n}\n";
    cmds.on({"ubus", "call", "syswan", "all"}, {0, all});
    const struct {
        double arg;
        double result;
    } cases[] = {{10, 0}, {100, 1}, {45, 1}, {45.9, 1}, {4, 0}, {1500, 0}};
    for (const auto &c : cases) {
        lua_settop(lua.L, 0);
        lua_pushnumber(lua.L, c.arg);
        ASSERT_EQ(lua_check_wan_vid_exists(lua.L), 1);
        EXPECT_EQ(lua_tonumber(lua.L, -1), c.result) << c.arg;
    }
    cmds.on({"ubus", "call", "syswan", "all"}, {-1, ""});
    lua_settop(lua.L, 0);
    lua_pushnumber(lua.L, 100);
    ASSERT_EQ(lua_check_wan_vid_exists(lua.L), 1);
    EXPECT_EQ(lua_tonumber(lua.L, -1), -1) << "the service cannot be asked";
}

class Diagnosis : public ::testing::Test {
protected:
    // Writes eth<i>'s carrier and speed files under the test root; a null text leaves that file
    // absent.
    void port(int i, const char *carrier, const char *speed)
    {
        const std::string dir = "/sys/class/net/eth" + std::to_string(i) + "/";
        if (carrier) root.write(dir + "carrier", carrier);
        if (speed) root.write(dir + "speed", speed);
    }
    // Scripts the two hi_cfm counts whose sum gives the number of ports.
    void ports(const char *ge, const char *fe)
    {
        cmds.on({"hi_cfm", "get", "board.ge_num"}, {0, ge});
        cmds.on({"hi_cfm", "get", "board.fe_num"}, {0, fe});
    }
    // cmd_diagnosis(nil, 1): the connection-speed table's speeds.
    Table speeds()
    {
        lua_settop(lua.L, 0);
        lua_pushnil(lua.L);
        lua_pushnumber(lua.L, 1);
        EXPECT_EQ(command_diagonsis(lua.L), 1);
        Table head = lua.strings();
        EXPECT_EQ(head["cmd"], "self_diagnosis");
        EXPECT_EQ(head["result_code"], "0");
        EXPECT_EQ(head["result_desc"], "");
        EXPECT_EQ(head.size(), 4u);
        lua_getfield(lua.L, -1, "connection_speed");
        return lua.strings();
    }

    hc_test::Root root;
    hc_test::Lua lua;
    rt::FakeCommands cmds;
};

TEST_F(Diagnosis, PortSpeeds)
{
    // 4 + 1 gives 5 ports, eth0 to eth4, keyed "1" to "5". No carrier, a speed of -1 and a missing
    // speed file each give 0.
    ports("4\n", "1\n");
    port(0, "1\n", "1000\n");
    port(1, "0\n", "1000\n");  // no link
    port(2, "1\n", "-1\n");    // link, speed unknown
    port(3, "1\n", nullptr);
    port(4, "1\n", "100\n");
    EXPECT_EQ(speeds(), (Table{{"1", "1000"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "100"}}))
        << "a board that reports 5 ports shows all 5";

    // 20 + 4 makes 24 ports with a link, which are cut to 16.
    ports("20\n", "4\n");
    for (int i = 0; i < 24; ++i) port(i, "1\n", "10\n");
    EXPECT_EQ(speeds().size(), 16u) << "at most 16 ports";
    // -3 + 1 is below zero, which gives no ports.
    ports("-3\n", "1\n");
    EXPECT_EQ(speeds(), Table{}) << "a negative count is none";
    // Empty output reads as 0 for each count, so there are no ports.
    ports("", "");
    EXPECT_EQ(speeds(), Table{}) << "no count printed";
}

TEST_F(Diagnosis, WhatIsAskedFor)
{
    ports("1\n", "0\n");
    port(0, "1\n", "100\n");
    lua_settop(lua.L, 0);
    EXPECT_EQ(command_diagonsis(lua.L), 0) << "nothing asked";
    EXPECT_EQ(lua_gettop(lua.L), 0);
    lua_pushnil(lua.L);
    lua_pushnil(lua.L);
    lua_pushnumber(lua.L, 1);
    EXPECT_EQ(command_diagonsis(lua.L), 0) << "only the weak-signal list, which is not provided";
    lua_settop(lua.L, 0);
    lua_pushnil(lua.L);
    lua_pushstring(lua.L, "yes");
    lua_pushboolean(lua.L, 1);  // not a text or number: absent
    // A text second argument is enough to ask for the connection speeds; nothing asks for
    // dns_delay.
    EXPECT_EQ(command_diagonsis(lua.L), 1);
    EXPECT_EQ(lua.strings().count("connection_speed"), 1u);
    EXPECT_EQ(lua.strings().count("dns_delay"), 0u);
}

}  // namespace
