// Device identity: the MAC texts and their one source, the model table, the
// device id, the detail getter, the agent's properties and the WAN address.
#include <cstring>
#include <string>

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

}  // namespace
