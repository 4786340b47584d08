// Device identity: the MAC texts and their one source, the model table, the
// device id, the detail getter, the agent's properties and the WAN address.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hostcall/core/ident_scan.h"
#include "hostcall/core/identity.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

TEST(MacText, OnlyTwelveDigitsOrSeventeenWithSeparatorsAreMacs)
{
    const struct {
        const char *text;
        bool ok;
        const char *colons;
    } cases[] = {
        {"00:1a:2B:c3:d4:ff", true, "00:1a:2B:c3:d4:ff"},
        {"00-1A-2B-C3-D4-FF", true, "00:1A:2B:C3:D4:FF"},
        {"001a2bc3d4ff", true, "00:1a:2b:c3:d4:ff"},
        {"00:1a-2b:c3-d4:ff", true, "00:1a:2b:c3:d4:ff"},
        {"", false, ""},
        {"00", false, ""},
        {"001a2bc3d4f", false, ""},         // 11 digits
        {"001a2bc3d4ff0", false, ""},       // 13
        {"00:1a:2b:c3:d4:f", false, ""},    // 16
        {"00:1a:2b:c3:d4:ff:", false, ""},  // 18
        {"00.1a.2b.c3.d4.ff", false, ""},   // other separator
        {"0:01a:2b:c3:d4:ff", false, ""},   // separator out of place
        {"00:1g:2b:c3:d4:ff", false, ""},   // not hex
        {"00:1a:2b:c3:d4:f ", false, ""},
        {"00112233445g", false, ""},
    };
    for (const auto &c : cases) {
        uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
        EXPECT_EQ(hc::parse_mac_text(c.text, mac), c.ok) << c.text;
        char out[18] = "x";
        EXPECT_EQ(hc::mac_text_with_colons(c.text, out), c.ok) << c.text;
        EXPECT_STREQ(out, c.colons) << c.text;
    }
    uint8_t mac[6];
    ASSERT_TRUE(hc::parse_mac_text("00-1A-2b-C3-d4-FF", mac));
    const uint8_t want[6] = {0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xff};
    EXPECT_EQ(std::memcmp(mac, want, 6), 0);
}

struct MacForms {
    int rc;
    std::string text, upper, stripped;
    uint8_t bytes[6] = {};
};

MacForms mac_forms()
{
    MacForms f;
    char a[18] = "?", b[18] = "?", c[13] = "?";
    f.rc = get_device_mac(a);
    EXPECT_EQ(platform_get_device_mac_str(b), f.rc);
    EXPECT_EQ(platform_get_device_mac_str_stip(c), f.rc);
    EXPECT_EQ(platform_mib_get_dev_mac(f.bytes), f.rc);
    f.text = a;
    f.upper = b;
    f.stripped = c;
    return f;
}

TEST(DeviceMac, UciFirstThenTheBridgeAddress)
{
    const struct {
        const char *uci;     // network.@device[0].macaddr, null: no option
        const char *bridge;  // /sys/class/net/br-lan/address, null: no file
        const char *text;
    } cases[] = {
        {"00:1a:2B:c3:d4:ff", "02:00:00:00:00:01\n", "00:1a:2B:c3:d4:ff"},
        {"001A2BC3D4FF", nullptr, "00:1A:2B:C3:D4:FF"},
        {nullptr, "02:00:00:00:00:01\n", "02:00:00:00:00:01"},
        {"", "02:00:00:00:00:01\n", "02:00:00:00:00:01"},
        // Not a MAC text: the bridge answers instead of a cut or a guess.
        {"00:1a:2b:c3:d4:ff:00", "02:00:00:00:00:01\n", "02:00:00:00:00:01"},
        {"garbage", "02-00-00-00-00-0A\r\n", "02:00:00:00:00:0A"},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        std::string net = "config device\n\toption name 'br-lan'\n";
        if (c.uci) net += std::string("\toption macaddr '") + c.uci + "'\n";
        root.write("/etc/config/network", net);
        if (c.bridge) root.write("/sys/class/net/br-lan/address", c.bridge);
        MacForms f = mac_forms();
        EXPECT_EQ(f.rc, 0) << c.text;
        EXPECT_EQ(f.text, c.text);
        std::string upper = c.text, stripped;
        for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char ch : std::string(c.text))
            if (ch != ':') stripped += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(f.upper, upper);
        EXPECT_EQ(f.stripped, stripped);
    }
}

TEST(DeviceMac, BytesOfTheSameSource)
{
    hc_test::Root root;
    root.write("/sys/class/net/br-lan/address", "00:11:22:aa:BB:ff\n");
    MacForms f = mac_forms();
    const uint8_t want[6] = {0x00, 0x11, 0x22, 0xaa, 0xbb, 0xff};
    EXPECT_EQ(std::memcmp(f.bytes, want, 6), 0);
}

TEST(DeviceMac, NoSourceIsAnErrorWithItsReason)
{
    const struct {
        const char *bridge;  // null: no file
        const char *reason;
    } cases[] = {
        {nullptr, "Failed to open file /sys/class/net/br-lan/address\r\n"},
        {"", "Failed to read from file /sys/class/net/br-lan/address\r\n"},
        {"unknown\n", "No MAC address found in file /sys/class/net/br-lan/address\r\n"},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        root.write("/tmp/lua_c_log", "1\n");
        if (c.bridge) root.write("/sys/class/net/br-lan/address", c.bridge);
        MacForms f = mac_forms();
        EXPECT_EQ(f.rc, -1);
        EXPECT_EQ(f.text, "");
        EXPECT_EQ(f.upper, "");
        EXPECT_EQ(f.stripped, "");
        EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "get_device_mac", c.reason))
            << root.read("/tmp/lua_c_log");
    }
    EXPECT_EQ(get_device_mac(nullptr), -1);
    EXPECT_EQ(platform_get_device_mac_str(nullptr), -1);
    EXPECT_EQ(platform_get_device_mac_str_stip(nullptr), -1);
    EXPECT_EQ(platform_mib_get_dev_mac(nullptr), -1);
}

// ---- model table ----

// A UCI package file with one named section.
std::string uci_section(const char *type, const char *name, std::vector<std::pair<std::string, std::string>> opts)
{
    std::string t = std::string("config ") + type + " '" + name + "'\n";
    for (const auto &[k, v] : opts) t += "\toption " + k + " '" + v + "'\n";
    return t;
}
std::string kpsm(std::vector<std::pair<std::string, std::string>> opts)
{
    return uci_section("mqtt_kpsm", "mqtt_kpsm", std::move(opts));
}

std::string hi_version(const std::string &product)
{
    return "chip type : hi5630\nproduct name : " + product + "\nsoftware version : V100\n";
}

TEST(Model, ProductNameAsTheVersionFileGivesIt)
{
    const struct {
        const char *file;
        bool found;
        const char *product;
    } cases[] = {
        {"product name : wrt_rt8110_4g\n", true, "wrt_rt8110_4g"},
        {"product name:wrt_rt8100ac", true, "wrt_rt8100ac"},
        {"x\n  product name \t:\t wrt_rt2200ach  \r\nproduct name : other\n", true, "wrt_rt2200ach  \r"},
        // The greedy expression takes the last place on the line.
        {"product name : a, product name: wrt_rt3300axt\n", true, "wrt_rt3300axt"},
        {"product name wrt_rt8110_4g\nproduct name : second\n", true, "second"},
        {"product: wrt_rt8110_4g\n", false, ""},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        char out[64] = "x";
        EXPECT_EQ(hc::product_name(c.file, out, sizeof out), c.found) << c.file;
        EXPECT_STREQ(out, c.product) << c.file;
    }
    char small[8];
    EXPECT_TRUE(hc::product_name("product name : wrt_rt8110_4g_h3", small, sizeof small));
    EXPECT_STREQ(small, "wrt_rt8");
}

TEST(Model, TableLongestNamesFirst)
{
    const struct {
        const char *file;  // /etc/hi_version, null: no file
        int code;
        const char *model;
        const char *pn_type;  // the fallback, when nothing else names one
    } cases[] = {
        {"wrt_rt2200ach", 2, "RT2200AC-H", "RT2200AC-H-2G2A_01W"},
        {"wrt_rt3300axt", 1, "RT3300AXT-H", "RT3300AXT-H-4G-L_01W"},
        {"wrt_rt8110_4g_h2", 4, "Brisa Model C", "BrisaModelC-4G4A_01W"},
        {"wrt_rt8110_4g_h3", 5, "Brisa Model D", "BrisaModelD-4G4A_01W"},
        {"wrt_rt8110_4g", 0, "Brisa Model A", "BrisaModelA-4G4A_01W"},
        {"wrt_rt8100ac", 3, "Brisa Model B", "BrisaModelB-4G4A_01W"},
        {"board_wrt_rt8110_4g_h3_v2", 5, "Brisa Model D", "BrisaModelD-4G4A_01W"},
        {"wrt_rt9999", 4, "Brisa Model C", "BrisaModelC-4G4A_01W"},
        {nullptr, -1, "", ""},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        rt::FakeCommands cmds;
        if (c.file) root.write("/etc/hi_version", hi_version(c.file));
        EXPECT_EQ(platform_judge_device_model(), c.code) << (c.file ? c.file : "(no file)");
        std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
        EXPECT_EQ(platform_mib_init(), 0);
        EXPECT_STREQ(mqtt_device_model, c.model);
        char pn[32] = "";
        EXPECT_EQ(platform_mib_get_dev_detail_info(pn, 1), 0);
        EXPECT_STREQ(pn, c.pn_type);
    }
}

TEST(Model, TheConfiguredModelNameWins)
{
    const struct {
        const char *device_type;  // UCI, null: no option
        const char *before;       // mqtt_device_model before the call
        const char *after;
    } cases[] = {
        {"RT-Custom", "", "RT-Custom"},
        {"unknown", "", "Brisa Model B"},
        {nullptr, "", "Brisa Model B"},
        {nullptr, "Earlier Name", "Earlier Name"},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        root.write("/etc/hi_version", hi_version("wrt_rt8100ac"));
        if (c.device_type) root.write("/etc/config/mqtt_kpsm", kpsm({{"device_type", c.device_type}}));
        std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
        std::strcpy(mqtt_device_model, c.before);
        platform_mib_init();
        EXPECT_STREQ(mqtt_device_model, c.after);
        char out[32];
        EXPECT_EQ(platform_mib_get_pri_device_type(out), 0);
        EXPECT_STREQ(out, c.after);
    }
    std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
}

// ---- device id ----

using hc_test::md5_hex;

TEST(DeviceId, DigestOfTheMacBytesInReverse)
{
    hc_test::Root root;
    root.write("/sys/class/net/br-lan/address", "00:11:22:33:44:55\n");
    char id[64];
    ASSERT_EQ(platform_get_device_id(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), md5_hex("ZKT55Z44E33L22K11E00R"));
    char detail[33];
    EXPECT_EQ(platform_mib_get_dev_detail_info(detail, 2), 0);
    EXPECT_STREQ(detail, id);

    char cut[9];
    EXPECT_EQ(platform_get_device_id(cut, sizeof cut), 0);
    EXPECT_EQ(std::string(cut), std::string(id).substr(0, 8));

    root.write("/sys/class/net/br-lan/address", "AA-BB-CC-DD-EE-0F\n");
    ASSERT_EQ(platform_get_device_id(id, sizeof id), 0);
    EXPECT_EQ(std::string(id), md5_hex("ZKT0fZeeEddLccKbbEaaR"));

    root.write("/sys/class/net/br-lan/address", "none\n");
    EXPECT_EQ(platform_get_device_id(id, sizeof id), -1);
    EXPECT_STREQ(id, "");

    root.write("/tmp/lua_c_log", "1\n");
    EXPECT_EQ(platform_get_device_id(nullptr, 33), -1);
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_get_device_id",
                                    "The input parameter is NULL\r\r\n"));
}

// ---- details ----

class Details : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.write("/etc/hi_version", hi_version("wrt_rt8110_4g"));
        root.write("/sys/class/net/br-lan/address", "00:11:22:33:44:55\n");
        cmds.on({"/usr/bin/zkproduct", "report", "version"}, {0, "version=V1.0.2=rc\nbuild=7\n"});
        cmds.on({"zkproduct", "config", "hwver"}, {0, "HW2.0\nextra\n"});
        cmds.on({"zkproduct", "config", "gponsn"}, {0, "ZKTS0000001\n"});
        cmds.on({"hi_cfm", "get", "sysinfo.zkt_device_pn_type"}, {0, "unknown\n"});
        std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
        std::strcpy(mqtt_device_model, "Brisa Model A");
    }
    void TearDown() override { std::memset(mqtt_device_model, 0, sizeof mqtt_device_model); }

    std::string text(int type)
    {
        char out[64];
        std::memset(out, '#', sizeof out);
        out[63] = '\0';
        EXPECT_EQ(platform_mib_get_dev_detail_info(out, type), 0) << type;
        return out;
    }
    std::string log() { return root.read("/tmp/lua_c_log"); }

    hc_test::Root root;
    rt::FakeCommands cmds;
};

TEST_F(Details, EachType)
{
    root.write("/etc/config/mqtt_kpsm", kpsm({{"project_id", "P-42"}}));
    EXPECT_EQ(text(0), "Brisa Model A");
    EXPECT_EQ(text(1), "BrisaModelA-4G4A_01W");
    EXPECT_EQ(text(2), md5_hex("ZKT55Z44E33L22K11E00R"));
    EXPECT_EQ(text(4), "V1.0.2") << "awk -F'=' '{print $2}' of the first line";
    EXPECT_EQ(text(5), "HW2.0");
    EXPECT_EQ(text(6), "P-42");
    EXPECT_EQ(text(7), "ROUTER-ZELKver");
    EXPECT_EQ(text(8), "ZKTS0000001");
    uint8_t mac[6];
    EXPECT_EQ(platform_mib_get_dev_detail_info(mac, 3), 0);
    const uint8_t want[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(mac, want, 6), 0);
}

TEST_F(Details, ProductOutputsCutAndEmpty)
{
    cmds.on({"/usr/bin/zkproduct", "report", "version"}, {0, "no separator\n"});
    cmds.on({"zkproduct", "config", "hwver"}, {0, ""});
    cmds.on({"zkproduct", "config", "gponsn"}, {0, std::string(100, 'S') + "\n"});
    EXPECT_EQ(text(4), "");
    EXPECT_EQ(text(5), "");
    EXPECT_EQ(text(8), std::string(63, 'S'));
    EXPECT_EQ(text(6), "0") << "no project id";
}

TEST_F(Details, PartNumberSources)
{
    const struct {
        const char *hi_cfm;  // printed, null: the tool fails
        const char *uci;     // mqtt_kpsm device_pn_type, null: none
        const char *pn;
    } cases[] = {
        {"PN-CHIP\n", "PN-UCI", "PN-CHIP"},
        {"unknown\n", "PN-UCI", "PN-UCI"},
        {"\n", "PN-UCI", "PN-UCI"},
        {nullptr, "PN-UCI", "PN-UCI"},
        {"unknown\n", "unknown", "BrisaModelA-4G4A_01W"},
        {"unknown\n", nullptr, "BrisaModelA-4G4A_01W"},
        {"PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP\n", nullptr, "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP"},  // cut to 31
    };
    for (const auto &c : cases) {
        cmds.on({"hi_cfm", "get", "sysinfo.zkt_device_pn_type"},
                c.hi_cfm ? rt::CommandAnswer{0, c.hi_cfm} : rt::CommandAnswer{1, ""});
        root.write("/etc/config/mqtt_kpsm", c.uci ? kpsm({{"device_pn_type", c.uci}}) : kpsm({}));
        EXPECT_EQ(text(1), c.pn) << (c.hi_cfm ? c.hi_cfm : "(fails)");
    }
}

TEST_F(Details, NoModelNoPartNumber)
{
    std::remove(root.file("/etc/hi_version").c_str());
    char pn[32] = "untouched";
    EXPECT_EQ(platform_mib_get_dev_detail_info(pn, 1), 0);
    EXPECT_STREQ(pn, "untouched");
}

TEST_F(Details, Errors)
{
    root.write("/tmp/lua_c_log", "1\n");
    char out[64];
    for (int type : {9, -1, 100}) {
        EXPECT_EQ(platform_mib_get_dev_detail_info(out, type), -1);
        EXPECT_TRUE(hc_test::has_report(log(), "platform_mib_get_dev_detail_info",
                                        "Error device info data_type = " + std::to_string(type) + "\r\n"))
            << log();
    }
    EXPECT_EQ(platform_mib_get_dev_detail_info(nullptr, 0), -1);
    EXPECT_TRUE(hc_test::has_report(log(), "platform_mib_get_dev_detail_info", "The input parameter is NULL\r\n"));

    // The product tool cannot be run.
    cmds.on({"/usr/bin/zkproduct", "report", "version"}, {-1, ""});
    cmds.on({"zkproduct", "config", "hwver"}, {-1, ""});
    cmds.on({"zkproduct", "config", "gponsn"}, {-1, ""});
    EXPECT_EQ(platform_mib_get_dev_detail_info(out, 4), -1);
    EXPECT_EQ(platform_mib_get_dev_detail_info(out, 5), -1);
    EXPECT_EQ(platform_mib_get_dev_detail_info(out, 8), -1);
    EXPECT_TRUE(hc_test::has_report(log(), "platform_mib_get_dev_detail_info",
                                    "Failed to run command:zkproduct config hwver\r\n"));
    EXPECT_TRUE(hc_test::has_report(log(), "platform_mib_get_dev_detail_info",
                                    "Failed to run command:zkproduct config gponsn\r\n"));
}

// ---- WAN address ----

// One connection of `ubus call syswan all`, and the whole listing.
const auto connection = hc_test::syswan_connection;
const auto connections = hc_test::syswan_all;

TEST(WanAddress, FirstActiveInternetConnection)
{
    const std::string up = "\t\t\"service\": 1,\n\t\t\"status\": 1,\n\t\t\"wanMode\": 1,\n\t\t\"ipProtocol\": 3,\n";
    const struct {
        std::string all;
        const char *ip;
    } cases[] = {
        {connections({connection(1, up + "\t\t\"ip\": \"10.0.0.2\"")}), "10.0.0.2"},
        // Services 0, 1, 6 and 7 carry Internet; true counts as 1.
        {connections({connection(
             1, "\"service\": 7, \"status\": true, \"wanMode\": 1, \"ipProtocol\": 1, \"ip\": \"1.2.3.4\"")}),
         "1.2.3.4"},
        {connections(
             {connection(1, "\"service\": 2, \"status\": 1, \"wanMode\": 1, \"ipProtocol\": 1, \"ip\": \"1.1.1.1\""),
              connection(2, "\"service\": 0, \"status\": 1, \"wanMode\": 1, \"ipProtocol\": 1, \"ip\": \"2.2.2.2\"")}),
         "2.2.2.2"},
        // Each condition unmet in turn.
        {connections({connection(1, "\"status\": 1, \"wanMode\": 1, \"ipProtocol\": 1, \"ip\": \"1.1.1.1\"")}), ""},
        {connections(
             {connection(1, "\"service\": 1, \"status\": 0, \"wanMode\": 1, \"ipProtocol\": 1, \"ip\": \"1.1.1.1\"")}),
         ""},
        {connections(
             {connection(1, "\"service\": 1, \"status\": 1, \"wanMode\": 0, \"ipProtocol\": 1, \"ip\": \"1.1.1.1\"")}),
         ""},
        {connections(
             {connection(1, "\"service\": 1, \"status\": 1, \"wanMode\": 1, \"ipProtocol\": 2, \"ip\": \"1.1.1.1\"")}),
         ""},
        {connections({connection(1, "\"service\": 1, \"status\": 1, \"wanMode\": 1, \"ip\": \"1.1.1.1\"")}), ""},
        {connections({connection(1, up + "\"ip\": \"0.0.0.0\"")}), ""},
        {connections({connection(1, up + "\"ip\": \"1.1.1\"")}), ""},
        {connections({connection(1, up + "\"ip\": \"192.168.100.1234\"")}), ""},  // never cut into an address
        {connections({connection(1, up + "\"ip\": \"1.2.3.4; reboot\"")}), ""},
        {"", ""},
        {"{", ""},
    };
    for (const auto &c : cases) {
        char ip[16] = "x";
        EXPECT_EQ(hc::wan_address_from_connections(c.all, ip), c.ip[0] != '\0') << c.all;
        EXPECT_STREQ(ip, c.ip) << c.all;
    }
}

TEST(WanAddress, BridgeClientStatus)
{
    const struct {
        const char *status;
        const char *ip;
    } cases[] = {
        {"{\n\t\"up\": true,\n\t\"ipv4-address\": [\n\t\t{\n\t\t\t\"address\": \"192.168.1.20\",\n\t\t\t\"mask\": "
         "24\n\t\t}\n\t],\n}",
         "192.168.1.20"},
        {"{\"ipv4-address\": [ ], \"route\": [{\"address\": \"1.1.1.1\"}]}", ""},  // only inside the list
        {"{\"ipv4-address\": [{\"address\": \"0.0.0.0\"}]}", ""},
        {"{\"ipv6-address\": [{\"address\": \"fe80::1\"}]}", ""},
    };
    for (const auto &c : cases) {
        char ip[16] = "x";
        EXPECT_EQ(hc::wan_address_from_lan_dhcpc(c.status, ip), c.ip[0] != '\0') << c.status;
        EXPECT_STREQ(ip, c.ip) << c.status;
    }
}

TEST(WanAddress, FallsBackInTurn)
{
    const std::string good = connections({connection(1,
                                                     "\"service\": 1, \"status\": 1, \"wanMode\": 1, "
                                                     "\"ipProtocol\": 1, \"ip\": \"100.64.0.9\"")});
    const std::string dhcpc = "{\"ipv4-address\": [{\"address\": \"192.168.1.20\", \"mask\": 24}]}";
    const struct {
        std::string all, status;
        const char *file;  // /tmp/lan_dhcpc_ip.txt, null: none
        const char *ip;
    } cases[] = {
        {good, dhcpc, "192.168.1.30\n", "100.64.0.9"},
        {"", dhcpc, "192.168.1.30\n", "192.168.1.20"},
        {"", "", "192.168.1.30\n", "192.168.1.30"},
        {"", "", "0.0.0.0\n", ""},
        {"", "", "192.168.100.1234\n", ""},
        {"", "", nullptr, ""},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        rt::FakeCommands cmds;
        cmds.on({"ubus", "call", "syswan", "all"}, {0, c.all});
        cmds.on({"ubus", "call", "network.interface.lan_dhcpc", "status"}, {c.status.empty() ? 4 : 0, c.status});
        if (c.file) root.write("/tmp/lan_dhcpc_ip.txt", c.file);
        hc::MqttProperties p;
        hc::read_mqtt_properties(p);
        EXPECT_STREQ(p.wan_ip, c.ip) << (c.file ? c.file : "(no file)");
    }
}

// ---- what the agent reads ----

TEST(MqttInfo, OffMeansNothing)
{
    for (const char *enable : {"0", "", "off"}) {
        hc_test::Root root;
        if (*enable) root.write("/etc/config/mqtt_kpsm", kpsm({{"enable", enable}, {"addr", "a.example"}}));
        int on = 7;
        char server[64] = "x", mac[13] = "x", id[64] = "x", name[64] = "x";
        EXPECT_EQ(platform_mib_get_mqtt_info(&on, server, mac, id, name), -1) << enable;
        EXPECT_EQ(on, 7);
        EXPECT_STREQ(server, "x");
        EXPECT_STREQ(name, "x");
    }
}

TEST(MqttInfo, CloudHostsGetTheirApiName)
{
    const std::string one = hc_test::cloud_host(0), two = hc_test::cloud_host(1);
    ASSERT_FALSE(one.empty());
    const struct {
        std::string addr;
        std::string server;
    } cases[] = {
        {one, "api." + one},          {two.empty() ? one : two, "api." + (two.empty() ? one : two)},
        {"api." + one, "api." + one}, {one + ".evil", one + ".evil"},
        {"x" + one, "x" + one},       {"mqtt.example.net", "mqtt.example.net"},
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        root.write("/etc/config/mqtt_kpsm", kpsm({{"enable", "1"}, {"addr", c.addr}}));
        root.write("/sys/class/net/br-lan/address", "00:11:22:AA:bb:55\n");
        std::strcpy(mqtt_device_model, "Brisa Model A");
        int on = 0;
        char server[64], mac[13], id[64], name[64];
        ASSERT_EQ(platform_mib_get_mqtt_info(&on, server, mac, id, name), 0) << c.addr;
        EXPECT_EQ(on, 1);
        EXPECT_EQ(server, c.server);
        char stored[64] = "";
        zkuci_get("mqtt_kpsm", "mqtt_kpsm", "addr", stored, sizeof stored);
        EXPECT_EQ(stored, c.server) << "the rewritten name is kept";
        EXPECT_STREQ(mac, "001122aabb55");
        EXPECT_EQ(std::string(id), md5_hex("ZKT55ZbbEaaL22K11E00R"));
        EXPECT_STREQ(name, "001122aabb55|Brisa Model A");
    }
    std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
}

TEST(Properties, FieldsAndTheDebugFile)
{
    hc_test::Root root;
    rt::FakeCommands cmds;
    root.write("/etc/hi_version", hi_version("wrt_rt3300axt"));
    root.write("/sys/class/net/br-lan/address", "00:11:22:33:44:55\n");
    root.write(
        "/etc/config/mqtt_kpsm",
        kpsm({{"project_id", "P-7"}, {"groupname", "family"}, {"bind_status", "binding"}, {"device_pn_type", "PN-9"}}));
    root.write("/tmp/binding", "");
    root.write("/tmp/lan_dhcpc_ip.txt", "192.168.1.30\n");
    cmds.on({"/usr/bin/zkproduct", "report", "version"}, {0, "version=V2\n"});
    cmds.on({"zkproduct", "config", "gponsn"}, {0, "SN1\n"});
    std::strcpy(mqtt_device_model, "RT3300AXT-H");

    char pn[32], model[32], project[32], group[64], cls[8], status[8], id[33], sn[64], sw[64], wan[64];
    uint8_t mac[6];
    ASSERT_EQ(platform_get_mqtt_properties(pn, mac, model, project, group, cls, status, id, sn, sw, wan), 0);
    EXPECT_STREQ(pn, "PN-9");
    EXPECT_STREQ(model, "RT3300AXT-H");
    EXPECT_STREQ(project, "P-7");
    EXPECT_STREQ(group, "family");
    EXPECT_STREQ(cls, "ONU");
    EXPECT_STREQ(status, "binding");
    EXPECT_STREQ(sn, "SN1");
    EXPECT_STREQ(sw, "V2");
    EXPECT_STREQ(wan, "192.168.1.30");
    const std::string file = root.read("/tmp/mqtt_properties");
    const std::string body = file.substr(file.find('\n') + 1);
    EXPECT_EQ(file.rfind("=== MQTT Properties Debug Info === [", 0), 0u) << file;
    EXPECT_EQ(body,
              "device_pn_type: PN-9\nmac: 001122334455\nmodel: RT3300AXT-H\nproject_id: P-7\n"
              "group_name: family\ndevice_class: ONU\nstatus: binding\ndevice_id: " +
                  md5_hex("ZKT55Z44E33L22K11E00R") +
                  "\nserial_num: SN1\nsoftware_ver: V2\nwan_ip: 192.168.1.30\nbind_status: binding\n"
                  "===============================\n");

    // A router model without /tmp/binding; an unexpected bind_status is reported.
    root.write("/etc/hi_version", hi_version("wrt_rt8100ac"));
    std::remove(root.file("/tmp/binding").c_str());
    root.write("/etc/config/mqtt_kpsm", kpsm({{"groupname", "g2"}, {"bind_status", "weird"}}));
    root.write("/tmp/lua_c_log", "1\n");
    ASSERT_EQ(platform_get_mqtt_properties(pn, mac, model, project, group, cls, status, id, sn, sw, wan), 0);
    EXPECT_STREQ(cls, "ROUTER");
    EXPECT_STREQ(status, "online");
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "platform_get_mqtt_properties",
                                    "Get bind_status failed, change to online, groupe_name is g2\r\n"));
    EXPECT_EQ(platform_get_mqtt_properties(pn, mac, model, project, group, cls, status, id, sn, nullptr, wan), -1);
    std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
}

TEST(Discovery, Answer)
{
    const struct {
        const char *product;
        const char *factory;  // zkproduct factory prints
        const char *first_login;
        const char *user;  // mqttBindUserId, "" none
        int setup, unbound;
    } cases[] = {
        {"wrt_rt8110_4g", "1\n", "0", "", 1, 1}, {"wrt_rt8110_4g", "0\n", "1", "u-1", 1, 0},
        {"wrt_rt8110_4g", "0\n", "0", "", 0, 1}, {"wrt_rt8110_4g", "", "x", "", 0, 1},
        {"wrt_rt2200ach", "1\n", "1", "", 0, 1},  // not a router model
    };
    for (const auto &c : cases) {
        hc_test::Root root;
        rt::FakeCommands cmds;
        root.write("/etc/hi_version", hi_version(c.product));
        root.write("/sys/class/net/br-lan/address", "00:11:22:aa:bb:cc\n");
        root.write("/etc/config/custom",
                   uci_section("custom", "first_login", {{"first_admin_login_flag", c.first_login}}));
        root.write("/etc/config/wireless", uci_section("wifi-iface", "default_radio1", {{"ssid", "Home 5G"}}));
        root.write("/etc/config/mqtt_kpsm", *c.user ? kpsm({{"mqttBindUserId", c.user}, {"device_pn_type", "PN-1"}})
                                                    : kpsm({{"device_pn_type", "PN-1"}}));
        cmds.on({"zkproduct", "factory"}, {0, c.factory});
        std::strcpy(mqtt_device_model, "Brisa Model A");
        char model[32], path[8], ssid[128], mac[18], copy[18], pn[32];
        int port = 0, unbound = -1, setup = -1, reserved = 77;
        ASSERT_EQ(mqtt_ext_mib_discover_get(model, &port, path, ssid, mac, &unbound, &setup, &reserved, copy, pn), 0);
        EXPECT_STREQ(model, "Brisa Model A");
        EXPECT_EQ(port, 8000);
        EXPECT_STREQ(path, "/APPC");
        EXPECT_STREQ(ssid, "Home 5G");
        EXPECT_STREQ(mac, "00:11:22:AA:BB:CC");
        EXPECT_STREQ(copy, mac);
        EXPECT_STREQ(pn, "PN-1");
        EXPECT_EQ(unbound, c.unbound) << c.user;
        EXPECT_EQ(setup, c.setup) << c.product << " " << c.factory << " " << c.first_login;
        EXPECT_EQ(reserved, 77);
        EXPECT_EQ(mqtt_ext_mib_discover_get(model, &port, path, ssid, mac, &unbound, &setup, nullptr, copy, pn), -1);
    }
    std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
}

TEST(UdpDevice, RecordFieldsCutToTheirWidth)
{
    hc_test::Root root;
    rt::FakeCommands cmds;
    root.write("/etc/hi_version", hi_version("wrt_rt8110_4g_h3"));
    root.write("/sys/class/net/br-lan/address", "00:11:22:33:44:55\n");
    root.write("/etc/config/mqtt_kpsm", kpsm({{"project_id", "P-1"}, {"device_type", "Custom Name"}}));
    cmds.on({"/usr/bin/zkproduct", "report", "version"}, {0, "version=" + std::string(60, 'v') + "\n"});
    cmds.on({"zkproduct", "config", "hwver"}, {0, "HW1\n"});
    platform_mib_init();

    udp_device_info rec;
    std::memset(&rec, 0xEE, sizeof rec);
    rec.udp_device_type = 3;
    ASSERT_EQ(platform_get_udp_device_info(&rec), 0);
    const auto *b = reinterpret_cast<const uint8_t *>(&rec);
    EXPECT_EQ(b[0], 3) << "the caller's device type stays";
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(b + 1, mac, 6), 0);
    auto field = [&](std::size_t off, std::size_t width) {
        EXPECT_NE(std::memchr(b + off, 0, width), nullptr) << "terminated within the field at " << off;
        return std::string(reinterpret_cast<const char *>(b + off));
    };
    EXPECT_EQ(field(7, 32), "BrisaModelD-4G4A_01W");
    EXPECT_EQ(field(39, 48), "ROUTER-ZELKver");
    EXPECT_EQ(field(87, 32), "P-1");
    EXPECT_EQ(field(119, 32), "Custom Name");
    EXPECT_EQ(field(151, 32), std::string(31, 'v'));
    EXPECT_EQ(field(183, 32), "Custom Name");
    EXPECT_EQ(field(215, 32), "HW1");
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(b + 247, zero, 8), 0) << "both times 0";
    EXPECT_EQ(platform_get_udp_device_info(nullptr), -1);
    std::memset(mqtt_device_model, 0, sizeof mqtt_device_model);
}

TEST(SmallGetters, DelayAndRunTime)
{
    const struct {
        const char *flag;  // custom.first_login.first_admin_login_flag, null: none
        int value;
    } cases[] = {{"1", 1}, {"0", 0}, {"12", 12}, {"1234", 123}, {"x", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        hc_test::Root root;
        if (c.flag)
            root.write("/etc/config/custom",
                       uci_section("custom", "first_login", {{"first_admin_login_flag", c.flag}}));
        EXPECT_EQ(platform_delay_init(), c.value) << (c.flag ? c.flag : "(none)");
    }
    int up = -1;
    EXPECT_EQ(platform_get_run_time_seconds(&up), 0);
    EXPECT_GT(up, 0);
    EXPECT_EQ(platform_get_run_time_seconds(nullptr), -1);
}

}  // namespace
