// Pairing, WPS and the mesh agents: the requests to agentsim byte for byte,
// the replies read within what arrived, hostapd's WPS report and the state
// file as tables, and the driver commands of the beacon element.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostcall/core/agent_msg.h"
#include "hostcall/core/pairing.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "platform/fixed_text.h"
#include "tests/support/agentsim.h"
#include "tests/support/fake_commands.h"
#include "tests/support/hex.h"

namespace {

using Lines = std::vector<std::string>;
using Strings = std::map<std::string, std::string>;
using Entries = std::map<std::string, Strings>;

const Lines kClearElement{"iwpriv default_radio0 set_ie 8 0", "/sbin/save_wifi_ie.sh 0  default_radio0"};

class Pairing : public ::testing::Test {
protected:
    bool start(const std::string &replies, const std::vector<std::string> &more = {})
    {
        sim.stop();
        root.write("/tmp/replies", replies);
        std::vector<std::string> args{"--replies", root.file("/tmp/replies")};
        args.insert(args.end(), more.begin(), more.end());
        return sim.start(root.file("/tmp/mqtt_ext_if.sock"), args);
    }
    // Calls a script function with these arguments; returns how many values
    // it left.
    int call(int (*fn)(lua_State *), std::initializer_list<const char *> args = {})
    {
        lua_settop(lua.L, 0);
        for (const char *a : args) lua_pushstring(lua.L, a);
        return fn(lua.L);
    }

    hc_test::Root root;
    hc_test::Clock clock;
    hc_test::Lua lua;
    rt::FakeCommands cmds;
    rt::AgentSim sim;
};

TEST_F(Pairing, ScanResult)
{
    const std::string ssid36(36, 's');
    ASSERT_TRUE(
        start("scan.agent mac=00:11:22:33:44:55 ssid=Mesh-A\nscan.agent mac=66:77:88:99:AA:BB ssid=" + ssid36 + "\n"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(call(get_scan_result_table), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pt->AgentNr:2\n");
    EXPECT_EQ(lua.entries(), (Entries{{"0", {{"ssid", "Mesh-A"}, {"mac", "001122334455"}}},
                                      {"1", {{"ssid", ssid36}, {"mac", "66778899aabb"}}}}));
    EXPECT_EQ(cmds.lines(), kClearElement);

    // A count the entries that arrived do not bear out, and an SSID filling
    // its field without a NUL.
    uint8_t reply[4 + 43] = {5, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    std::memset(reply + 10, 'x', 37);
    ASSERT_TRUE(start("raw 20 " + rt::to_hex(reply, sizeof reply) + "\n"));
    cmds.clear();
    testing::internal::CaptureStdout();
    ASSERT_EQ(call(get_scan_result_table), 1);
    testing::internal::GetCapturedStdout();
    const Entries e = lua.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e.at("0").at("mac"), "010203040506");
    EXPECT_LE(e.at("0").at("ssid").size(), 37u);
    EXPECT_EQ(e.at("0").at("ssid").find_first_not_of('x'), std::string::npos);

    // No agents, too many, a late reply, no agent at all.
    const struct {
        const char *what;
        std::string replies;
        std::vector<std::string> mode;
        int values;
        const char *printed;
    } cases[] = {
        {"no agents", "scan AgentNr=0\n", {}, 1, "pt->AgentNr:0\n"},
        {"more than 16", "scan AgentNr=17\n", {}, 0, "Get all agent routers error\n"},
        {"late reply", "", {"--mode", "silent"}, 1, "pt->AgentNr:0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start(c.replies, c.mode));
        cmds.clear();
        testing::internal::CaptureStdout();
        ASSERT_EQ(call(get_scan_result_table), c.values);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        if (c.values) {
            EXPECT_TRUE(lua.strings().empty());
        }
        EXPECT_EQ(cmds.lines(), c.values ? kClearElement : Lines{});
    }
    sim.stop();
    cmds.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(get_scan_result_table), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Get all Agent routers failed\r\n"), std::string::npos);
    EXPECT_TRUE(cmds.lines().empty());
}

TEST_F(Pairing, PairAndDeleteSendTheMacText)
{
    const struct {
        const char *what;
        int (*fn)(lua_State *);
        std::vector<const char *> args;
        const char *header;  // null: nothing sent
        const char *text;    // the payload
    } cases[] = {
        {"12 digits get colons, lower case", cmd_pair, {"AABBCCDDEEFF"}, "72544b5a15001100", "aa:bb:cc:dd:ee:ff"},
        {"17 characters are sent empty", cmd_pair, {"aa:bb:cc:dd:ee:ff"}, "72544b5a15000000", ""},
        {"any 12 characters get colons", cmd_pair, {"ZZ\"Y;X$W`V Q"}, "72544b5a15001100", "zz:\"y:;x:$w:`v: q"},
        {"no argument", cmd_pair, {}, nullptr, ""},
        {"delete", set_del_device, {"AABBCCDDEEFF"}, "72544b5a18001100", "aa:bb:cc:dd:ee:ff"},
        {"delete, 17 characters", set_del_device, {"AA:BB:CC:DD:EE:FF"}, "72544b5a18000000", ""},
        {"delete, 11 characters", set_del_device, {"AABBCCDDEEF"}, nullptr, ""},
        {"delete, no argument", set_del_device, {}, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start(""));
        const std::size_t waits = clock.sleeps().size();
        lua_settop(lua.L, 0);
        for (const char *a : c.args) lua_pushstring(lua.L, a);
        EXPECT_EQ(c.fn(lua.L), 0);
        sim.stop();
        const auto req = sim.requests();
        if (!c.header) {
            EXPECT_TRUE(req.empty());
            continue;
        }
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].frame, c.header + rt::to_hex(reinterpret_cast<const uint8_t *>(c.text), std::strlen(c.text)));
        EXPECT_EQ(clock.sleeps().size() - waits, c.fn == set_del_device ? 1u : 0u) << "a delete waits 3 s";
    }
}

TEST_F(Pairing, PairResult)
{
    const struct {
        const char *what;
        std::string replies;
        std::vector<std::string> mode;
        Strings table;
    } cases[] = {
        {"success",
         "pair status=1 mac=\"AA:BB:CC:DD:EE:FF\"\n",
         {},
         {{"pair_status", "success"}, {"mac", "aabbccddeeff"}}},
        {"pairing",
         "pair status=0 mac=\"aa-bb-cc-dd-ee-01\"\n",
         {},
         {{"pair_status", "pairing"}, {"mac", "aabbccddee01"}}},
        {"timed out", "pair status=2 mac=AABBCC\n", {}, {{"pair_status", "timeout"}, {"mac", "aabbcc"}}},
        {"any other status failed", "pair status=7 mac=\"\"\n", {}, {{"pair_status", "failed"}, {"mac", ""}}},
        {"a long MAC cut to 17",
         "pair status=-1 mac=\"AA:BB:CC:DD:EE:FF:00:11:22\"\n",
         {},
         {{"pair_status", "failed"}, {"mac", "aabbccddeeff"}}},
        {"no answer in time", "", {"--mode", "silent"}, {{"pair_status", "pairing"}, {"mac", ""}}},
        {"a bad reply", "", {"--mode", "magic"}, {{"pair_status", "timeout"}, {"mac", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start(c.replies, c.mode));
        testing::internal::CaptureStdout();
        ASSERT_EQ(call(get_pair_result_table), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lua.strings(), c.table);
    }
    sim.stop();
    char mac[18] = "x", status[8] = "x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform_get_pair_result(mac, status), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(status, "timeout");
    EXPECT_STREQ(mac, "");
}

// hostapd's report for default_radio1 and what it makes of the WPS run.
TEST_F(Pairing, WpsStatusFromHostapd)
{
    const std::string topo =
        "{\n\t\"topology\": [\n\t\t{\n\t\t\t\"al_mac_addr\": \"02:00:00:00:00:01\"\n\t\t},\n"
        "\t\t{\n\t\t\t\"al_mac_addr\": \"A0:B1:C2:D3:E4:F5\"\n\t\t}\n\t]\n}\n";
    cmds.on({"ubus", "call", "em.topology_show", "get"}, {0, topo});
    const struct {
        const char *what;
        const char *mac;
        rt::CommandAnswer hostapd;
        int rc;
        const char *file;  // what /tmp/wps_status holds after
        bool asks_hostapd;
    } cases[] = {
        {"active", "a0b1c2d3e4f6", {0, "PBC Status: Active\nLast WPS result: None\n"}, 0, "start\n", true},
        {"overlap", "a0b1c2d3e4f6", {0, "PBC Status: Overlap\nLast WPS result: Failed\n"}, 0, "start\n", true},
        {"disabled after success",
         "a0b1c2d3e4f6",
         {0, "PBC Status: Disabled\nLast WPS result: Success\n"},
         1,
         "success\n",
         true},
        {"disabled after failure",
         "a0b1c2d3e4f6",
         {0, "PBC Status: Disabled\nLast WPS result: Failed\n"},
         2,
         "timeout\n",
         true},
        {"timed out", "a0b1c2d3e4f6", {0, "PBC Status: Timed-out\nLast WPS result: None\n"}, 2, "timeout\n", true},
        {"disabled, nothing yet",
         "a0b1c2d3e4f6",
         {0, "Last WPS result: None\r\nPBC Status: Disabled\r\n"},
         2,
         "timeout\n",
         true},
        {"no result line", "a0b1c2d3e4f6", {0, "PBC Status: Disabled\n"}, 0, "start\n", true},
        {"hostapd_cli cannot run", "a0b1c2d3e4f6", {-1, ""}, 0, "start\n", true},
        {"already in the topology", "A0:B1:C2:D3:E4:F5", {0, "PBC Status: Active\n"}, 1, "success\n", false},
        {"no MAC: the topology is not asked",
         "",
         {0, "PBC Status: Disabled\nLast WPS result: Success\n"},
         1,
         "success\n",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(root.write("/tmp/wps_status", "start\n"));
        cmds.clear();
        cmds.on({"hostapd_cli"}, c.hostapd);
        EXPECT_EQ(get_wps_status(c.mac), c.rc);
        EXPECT_EQ(root.read("/tmp/wps_status"), c.file);
        const Lines lines = cmds.lines();
        const bool asked =
            std::find(lines.begin(), lines.end(), "hostapd_cli -i default_radio1 wps_get_status") != lines.end();
        EXPECT_EQ(asked, c.asks_hostapd);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "ubus call em.topology_show get") != lines.end(), *c.mac != 0);
    }
}

TEST_F(Pairing, WpsStatusFile)
{
    const struct {
        const char *content;  // null: no file
        int rc;
        const char *printed;
    } cases[] = {
        {"start\n", 0, ""},
        {"START", 0, ""},
        {"starting", 0, ""},
        {"success\n", 1, ""},
        {"Timeout\n", 2, ""},
        {"idle\n", 2, "Unknow wps_status idle\r\n"},
        {"", 0, "read wps status failed\r\n"},
        {nullptr, 0, "read wps status failed\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "<none>");
        ::unlink(root.file("/tmp/wps_status").c_str());
        if (c.content) {
            ASSERT_TRUE(root.write("/tmp/wps_status", c.content));
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(platform_read_wps_status(), c.rc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST_F(Pairing, TriggerWps)
{
    cmds.on({"/etc/init.d/hsan_easymesh"}, {3, ""});
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform_pair_trigger_wps(1), 3);
    EXPECT_EQ(platform_pair_trigger_wps(0), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "platform trigger controller  wps\nwps_cmd: /etc/init.d/hsan_easymesh reload networking\n"
              "platform trigger agent  wps\nwps_cmd: /etc/init.d/hsan_easymesh reload networking\n");
    EXPECT_EQ(cmds.lines(),
              (Lines{"/etc/init.d/hsan_easymesh reload networking", "/etc/init.d/hsan_easymesh reload networking"}));
}

TEST_F(Pairing, VendorElement)
{
    uint8_t data[50];
    std::string values = "54 80 111 154 22";
    for (int i = 0; i < 50; ++i) {
        data[i] = static_cast<uint8_t>(i * 5 + 10);
        values += " " + std::to_string(data[i]);
    }
    const std::string set = "iwpriv default_radio0 set_ie 8 " + values;
    const std::string save = "/sbin/save_wifi_ie.sh 8 " + values + " default_radio0";
    const struct {
        const char *what;
        int failures;
        Lines lines;
        int waits;
    } cases[] = {
        {"installed", 0, {set, save}, 0},
        {"retried once a second later", 1, {set, set, save}, 1},
        {"not retried twice", 2, {set, set, save}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cmds.clear();
        for (int i = 0; i < c.failures; ++i) cmds.once({"iwpriv", "default_radio0", "set_ie"}, {1, ""});
        const std::size_t waits = clock.sleeps().size();
        testing::internal::CaptureStdout();
        EXPECT_EQ(platform_pair_wlan_set_vendor_tag(data), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "cmd:iwpriv default_radio0 set_ie \"8 " + values + "\";len:55 package_buffer \n");
        EXPECT_EQ(cmds.lines(), c.lines);
        EXPECT_EQ(clock.sleeps().size() - waits, static_cast<std::size_t>(c.waits));
        const auto calls = cmds.calls();
        EXPECT_EQ(calls[0].argv.size(), 4u) << "the element is one argument";
    }
    EXPECT_EQ(platform_pair_wlan_set_vendor_tag(nullptr), -1);
}

TEST_F(Pairing, WlanSsidAndMac)
{
    ASSERT_TRUE(root.write("/etc/config/wireless",
                           "config wifi-iface 'default_radio1'\n\toption ssid '" + std::string(40, 'S') + "'\n"));
    ASSERT_TRUE(root.write("/sys/class/net/vap8/address", "a0:b1:c2:d3:e4:f5\n"));
    // The agent's 32-byte field, with a guard byte behind it.
    char field[33];
    char *ssid = field;
    unsigned char mac[6];
    const struct {
        std::string uci;       // the option's value
        std::string expected;  // the field's 32 bytes
    } cases[] = {
        {std::string(32, 'S'), std::string(32, 'S')},
        {"home-\xc3\xa9-" + std::string(23, 'x'), "home-\xc3\xa9-" + std::string(23, 'x') + std::string(1, '\0')},
        {std::string(31, 'S'), std::string(31, 'S') + std::string(1, '\0')},
        {"ab", "ab" + std::string(30, '\0')},
        {std::string(40, 'S'), std::string(32, 'S')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uci);
        ASSERT_TRUE(
            root.write("/etc/config/wireless", "config wifi-iface 'default_radio1'\n\toption ssid '" + c.uci + "'\n"));
        std::memset(field, '#', sizeof field);
        EXPECT_EQ(platform_get_wlan_ssid(ssid, mac), 0);
        EXPECT_EQ(std::string(field, 32), c.expected);
        EXPECT_EQ(field[32], '#') << "nothing written past the field";
        EXPECT_EQ(rt::to_hex(mac, 6), "a0b1c2d3e4f5");
    }

    ::unlink(root.file("/sys/class/net/vap8/address").c_str());
    ASSERT_TRUE(root.write("/etc/config/wireless", "config wifi-iface 'default_radio1'\n"));
    EXPECT_EQ(platform_get_wlan_ssid(ssid, mac), 0);
    EXPECT_STREQ(ssid, "");
    EXPECT_EQ(rt::to_hex(mac, 6), "000000000000");
    EXPECT_EQ(platform_get_wlan_ssid(nullptr, mac), -1);
}

}  // namespace
