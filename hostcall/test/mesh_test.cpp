// The mesh: topology, leases and client lists as the services print them,
// the membership test, the router list, the role and the small getters.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hostcall/core/mesh_scan.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

using hc_test::leases;
using hc_test::tmgr;
using hc_test::topology;

TEST(MeshScan, TopologyValues)
{
    const std::string text =
        "{\"al_mac_addr\" :\t\"aa:bb:cc:dd:ee:01\", \"al_mac_addr\": 7, \"x\": \"al_mac_addr\","
        " \"al_mac_addr\":\"AA-BB\", \"al_mac_addr\": \"unterminated";
    std::vector<std::string> seen;
    std::string_view v;
    for (std::size_t p = hc::next_topology_mac(text, 0, v); p != std::string::npos;
         p = hc::next_topology_mac(text, p, v))
        seen.emplace_back(v);
    // A value that is no quoted text reads empty; a key-looking value is no key.
    EXPECT_EQ(seen, (std::vector<std::string>{"aa:bb:cc:dd:ee:01", "", "AA-BB"}));
}

TEST(MeshMember, OnlyWholeMacTextsAreFound)
{
    const struct {
        const char *mac;
        int found;
        bool asks;  // whether the topology is read at all
    } cases[] = {
        {"02:00:00:00:00:01", 1, true},  // the own entry counts
        {"a0:b1:c2:d3:e4:f5", 1, true},
        {"A0:B1:C2:D3:E4:F5", 1, true},
        {"a0b1c2d3e4f5", 1, true},
        {"A0-B1-C2-D3-E4-F5", 1, true},
        {"a0:b1:c2:d3:e4:f6", 0, true},
        // Parts of a MAC used to match every line.
        {"", 0, false},
        {":", 0, false},
        {"a0:b1", 0, false},
        {"a0:b1:c2:d3:e4:f", 0, false},
        {"al_mac_addr", 0, false},
        {nullptr, 0, false},
    };
    for (const auto &c : cases) {
        rt::FakeCommands cmds;
        cmds.on({"ubus", "call", "em.topology_show", "get"},
                {0, topology({"02:00:00:00:00:01", "a0:b1:c2:d3:e4:f5", "A0:B1:C2:D3:E4:F7"})});
        EXPECT_EQ(judge_whether_is_slave_dev(c.mac), c.found) << (c.mac ? c.mac : "(null)");
        EXPECT_EQ(cmds.lines().size(), c.asks ? 1u : 0u) << (c.mac ? c.mac : "(null)");
    }
}

TEST(MeshMember, NoTopologyNoMember)
{
    rt::FakeCommands cmds({-1, ""});
    EXPECT_EQ(judge_whether_is_slave_dev("a0:b1:c2:d3:e4:f5"), 0);
    cmds.set_default({4, ""});  // the object is absent
    EXPECT_EQ(judge_whether_is_slave_dev("a0:b1:c2:d3:e4:f5"), 0);
}

// ---- leases ----

TEST(MeshScan, LeaseAddressOfAMac)
{
    const std::string text = leases({{"a0:b1:c2:d3:e4:f5", ""},  // no address yet
                                     {"a0:b1:c2:d3:e4", "192.168.1.9"},
                                     {"A0:B1:C2:D3:E4:F5", "192.168.1.10"},
                                     {"a0:b1:c2:d3:e4:f6", "192.168.1.11"}});
    const struct {
        uint8_t mac[6];
        const char *ip;
    } cases[] = {
        {{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}, "192.168.1.10"},
        {{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf6}, "192.168.1.11"},
        {{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0x00}, ""},
    };
    for (const auto &c : cases) {
        char ip[32] = "x";
        EXPECT_EQ(hc::lease_address(text, c.mac, ip, sizeof ip), c.ip[0] != '\0') << c.ip;
        EXPECT_STREQ(ip, c.ip);
    }
    const uint8_t mac[6] = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
    char ip[32];
    // Only the array's own objects, and only a list that is there.
    EXPECT_FALSE(
        hc::lease_address("{\"dhcp_leases\": [], \"other\": {\"macaddr\": \"a0:b1:c2:d3:e4:f5\", \"ipaddr\": "
                          "\"1.1.1.1\"}}",
                          mac, ip, sizeof ip));
    EXPECT_FALSE(hc::lease_address("{\"leases\": [{\"macaddr\": \"a0:b1:c2:d3:e4:f5\", \"ipaddr\": \"1.1.1.1\"}]}", mac,
                                   ip, sizeof ip));
    EXPECT_FALSE(hc::has_dhcp_leases("{\"leases\": []}"));
    EXPECT_TRUE(hc::has_dhcp_leases(text));
}

// ---- router list ----

class RouterList : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.write("/sys/class/net/br-lan/address", "02:00:00:aa:bb:01\n");
        mesh(1, 0);
    }
    void mesh(int on, int mode)
    {
        root.write("/etc/config/easymesh", "config easymesh 'easymesh_default'\n\toption mesh_switch '" +
                                               std::to_string(on) + "'\n\toption mesh_mode '" + std::to_string(mode) +
                                               "'\n");
    }
    // The list as "MAC=IP" texts.
    std::vector<std::string> list(int expect_rc = 0)
    {
        router_device_info l[8];
        std::memset(l, 0x5A, sizeof l);
        int count = -1;
        EXPECT_EQ(platform_get_router_info(l, &count), expect_rc);
        std::vector<std::string> out;
        for (int i = 0; i < count && i < 8; ++i) out.push_back(std::string(l[i].device_mac) + "=" + l[i].device_ip);
        return out;
    }
    hc_test::Root root;
    rt::FakeCommands cmds;
};

TEST_F(RouterList, WithoutMeshOnlyThisRouterAndNoServiceAsked)
{
    mesh(0, 1);
    EXPECT_EQ(list(), (std::vector<std::string>{"02:00:00:AA:BB:01="}));
    EXPECT_TRUE(cmds.lines().empty());
}

TEST_F(RouterList, TheFirstTopologyEntryIsThisRouter)
{
    cmds.on({"ubus", "call", "em.topology_show", "get"},
            {0, topology({"02:00:00:aa:bb:01", "a0:b1:c2:d3:e4:f5", "a0:b1:c2:d3:e4:f6"})});
    cmds.on({"ubus", "call", "luci-rpc", "getDHCPLeases", "{}"},
            {0, leases({{"A0:B1:C2:D3:E4:F6", "192.168.1.11"}, {"a0:b1:c2:d3:e4:f5", ""}, {"zz", "192.168.1.2"}})});
    EXPECT_EQ(list(), (std::vector<std::string>{"A0:B1:C2:D3:E4:F5=", "A0:B1:C2:D3:E4:F6=192.168.1.11"}));
}

TEST_F(RouterList, AtMostEightRouters)
{
    cmds.on({"ubus", "call", "em.topology_show", "get"},
            {0, topology({"02:00:00:aa:bb:01", "00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03",
                          "00:00:00:00:00:04", "00:00:00:00:00:05", "00:00:00:00:00:06", "00:00:00:00:00:07",
                          "00:00:00:00:00:08", "00:00:00:00:00:09", "00:00:00:00:00:0a"})});
    cmds.on({"ubus", "call", "luci-rpc", "getDHCPLeases", "{}"},
            {0, leases({{"00:00:00:00:00:08", "192.168.1.8"}, {"00:00:00:00:00:09", "192.168.1.9"}})});
    std::vector<std::string> l = list();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "00:00:00:00:00:01=");
    EXPECT_EQ(l[7], "00:00:00:00:00:08=192.168.1.8");
}

TEST_F(RouterList, MoreLeasesThanRoutersStillFindTheirAddresses)
{
    std::string many = "{\"dhcp_leases\": [";
    for (int i = 0; i < 30; ++i)
        many += "{\"macaddr\": \"10:00:00:00:00:" + std::to_string(10 + i) + "\", \"ipaddr\": \"192.168.1." +
                std::to_string(100 + i) + "\"},";
    many += "{\"macaddr\": \"a0:b1:c2:d3:e4:f5\", \"ipaddr\": \"192.168.1.5\"}]}";
    cmds.on({"ubus", "call", "em.topology_show", "get"}, {0, topology({"02:00:00:aa:bb:01", "a0:b1:c2:d3:e4:f5"})});
    cmds.on({"ubus", "call", "luci-rpc", "getDHCPLeases", "{}"}, {0, many});
    EXPECT_EQ(list(), (std::vector<std::string>{"A0:B1:C2:D3:E4:F5=192.168.1.5"}));
}

TEST_F(RouterList, NoOtherRouterOrNoTopology)
{
    root.write("/tmp/lua_c_log", "1\n");
    const struct {
        rt::CommandAnswer topology;
        int rc;
    } cases[] = {
        {{0, topology({"02:00:00:aa:bb:01"})}, 0},
        {{0, ""}, 0},
        {{4, ""}, 0},  // the object is absent
        {{0, topology({"02:00:00:aa:bb:01", "", "a0:b1", "not a mac at all"})}, 0},
        {{-1, ""}, -1},
    };
    for (const auto &c : cases) {
        cmds.on({"ubus", "call", "em.topology_show", "get"}, c.topology);
        EXPECT_EQ(list(c.rc), (std::vector<std::string>{"02:00:00:AA:BB:01="})) << c.topology.output;
    }
    const std::string log = root.read("/tmp/lua_c_log");
    EXPECT_TRUE(hc_test::has_report(log, "platform_get_router_info", "Failed to get topology_show info\r\n")) << log;
    EXPECT_TRUE(hc_test::has_report(log, "parse_dhcp_leases_json", "dhcp_leases not found in JSON\r\n")) << log;
}

TEST_F(RouterList, LeasesCannotBeAsked)
{
    root.write("/tmp/lua_c_log", "1\n");
    cmds.on({"ubus", "call", "em.topology_show", "get"}, {0, topology({"02:00:00:aa:bb:01", "a0:b1:c2:d3:e4:f5"})});
    cmds.on({"ubus", "call", "luci-rpc"}, {-1, ""});
    EXPECT_EQ(list(), (std::vector<std::string>{"A0:B1:C2:D3:E4:F5="}));
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_get_router_info",
                                    "Failed to get DHCP leases info\r\n"));
    EXPECT_EQ(platform_get_router_info(nullptr, nullptr), -1);
}

// ---- clients by address ----

TEST(ClientByAddress, PairedByPosition)
{
    const struct {
        std::string list;
        const char *ip;
        const char *mac;     // "" when not found
        const char *report;  // logged when not found
    } cases[] = {
        {tmgr({{"AA:BB:CC:DD:EE:01", "192.168.1.2"}, {"AA:BB:CC:DD:EE:02", "192.168.1.3"}}), "192.168.1.3",
         "AA:BB:CC:DD:EE:02", nullptr},
        {tmgr({{"AA:BB:CC:DD:EE:01", "192.168.1.2"}, {"AA:BB:CC:DD:EE:02", "192.168.1.2"}}), "192.168.1.2",
         "AA:BB:CC:DD:EE:01", nullptr},
        {tmgr({{"AA:BB:CC:DD:EE:01", "192.168.1.2"}}), "192.168.1.20", "", "IP 192.168.1.20 not found\r\n"},
        {tmgr({{"AA:BB:CC:DD:EE:01", "192.168.1.2"}}), "192.168.1", "", "IP 192.168.1 not found\r\n"},
        {tmgr({}), "192.168.1.2", "", "No MAC addresses found\r\n"},
        {"\"hostname\": \"AA:BB:CC:DD:EE:01\"\n", "192.168.1.2", "", "No IP addresses found\r\n"},
        {tmgr({{"AA:BB:CC:DD:EE:01", "192.168.1.2"}}) + "\"hostname\": \"x\"\n", "192.168.1.2", "",
         "MAC/IP count mismatch (2 vs 1)\r\n"},
        // A value longer than its slot is cut to it.
        {tmgr({{"AA:BB:CC:DD:EE:01:FF:FF", "192.168.100.123"}}), "192.168.100.123", "AA:BB:CC:DD:EE:01", nullptr},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        root.write("/tmp/lua_c_log", "1\n");
        rt::FakeCommands cmds;
        cmds.on({"ubus", "call", "tmgr", "all"}, {0, c.list});
        char mac[18] = "";
        EXPECT_EQ(platform_get_device_mac_by_ipaddr(c.ip, mac), c.mac[0] ? 0 : -1) << c.ip;
        EXPECT_STREQ(mac, c.mac);
        EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"ubus call tmgr all", "ubus call tmgr all"}))
            << "MACs, then addresses";
        if (c.report) {
            EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_get_device_mac_by_ipaddr", c.report))
                << root.read("/tmp/lua_c_log");
        }
    }
    char mac[18];
    EXPECT_EQ(platform_get_device_mac_by_ipaddr(nullptr, mac), -1);
    EXPECT_EQ(platform_get_device_mac_by_ipaddr("1.1.1.1", nullptr), -1);
}

// ---- role and state ----

TEST(MeshRole, FromTheSwitchAndTheMode)
{
    const struct {
        const char *mesh_switch, *mode;  // null: no option
        int role, udp_role, answers, detail;
    } cases[] = {
        {nullptr, "1", 0, 1, 1, 4}, {"0", "1", 0, 1, 1, 4},     {"1", "0", 1, 0, 1, 4},
        {"1", "1", 2, 1, 0, 5},     {"1", nullptr, 1, 0, 1, 4}, {"abc", "1", 0, 1, 1, 4},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        std::string cfg = "config easymesh 'easymesh_default'\n";
        if (c.mesh_switch) cfg += std::string("\toption mesh_switch '") + c.mesh_switch + "'\n";
        if (c.mode) cfg += std::string("\toption mesh_mode '") + c.mode + "'\n";
        root.write("/etc/config/easymesh", cfg);
        EXPECT_EQ(device_get_mesh_role(), c.role);
        int udp = -1;
        EXPECT_EQ(platform_get_udp_role(&udp), 0);
        EXPECT_EQ(udp, c.udp_role);
        EXPECT_EQ(platform_judge_whether_respone_discover_packet(), c.answers);
        EXPECT_EQ(platform_get_mesh_status_detail(), c.detail);
    }
}

TEST(MeshRole, LinkStateFromTheMonitor)
{
    const struct {
        const char *file;  // /tmp/mesh_status, null: none
        int meshed;
    } cases[] = {
        {"connected\n", 1}, {"connected \t\r\n", 1}, {"disconnect\n", 0}, {"disconnected\n", 0}, {"", 0}, {nullptr, 0},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        if (c.file) root.write("/tmp/mesh_status", c.file);
        EXPECT_EQ(platform_judge_slaveDev_is_meshed(), c.meshed) << (c.file ? c.file : "(none)");
    }
}

TEST(MeshRole, SmallGetters)
{
    hc_test::Root root;
    const struct {
        const char *uptime;
        int ready;
    } cases[] = {{"120.00 50.00\n", 0}, {"120.01 50.00\n", 1}, {"86400.5 1.0\n", 1}, {"", 0}};
    for (const auto &c : cases) {
        root.write("/proc/uptime", c.uptime);
        int ready = -1;
        EXPECT_EQ(platform_get_wlan_init_status(&ready), 0);
        EXPECT_EQ(ready, c.ready) << c.uptime;
    }
    EXPECT_EQ(platform_get_wlan_init_status(nullptr), -1);

    char gw[16] = "x";
    root.write("/proc/net/route",
               "Iface\tDestination\tGateway\tFlags\nbr-lan\t0001A8C0\t00000000\t0001\n"
               "wan\t00000000\t0101A8C0\t0003\n");
    EXPECT_EQ(platform_get_gw_ip(gw), 0);
    EXPECT_STREQ(gw, "192.168.1.1");
    root.write("/proc/net/route", "Iface\tDestination\tGateway\tFlags\n");
    EXPECT_EQ(platform_get_gw_ip(gw), 0);
    EXPECT_STREQ(gw, "");
    EXPECT_EQ(platform_get_gw_ip(nullptr), -1);

    char br[16];
    EXPECT_EQ(platform_get_br_name(br), 0);
    EXPECT_STREQ(br, "br-lan");
    EXPECT_EQ(platform_get_br_name(nullptr), -1);
}

}  // namespace
