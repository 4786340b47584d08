// The shared utilities: MAC texts, hex, digests, the letter shift, and the
// kernel's network facts.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"

namespace {

TEST(Util, MacTexts)
{
    const struct {
        const char *in;
        const char *stripped;
        int len;
    } strip[] = {
        {"00-11-22-AA-bb-55", "001122AAbb55", 12},    {"00:11:22:33:44:55", "001122334455", 12},
        {"001122334455", "001122334455", 12},  // not 17 long: unchanged
        {"00:11:22:33:44:5", "00:11:22:33:44:5", 16}, {"", "", 0},
    };
    for (const auto &c : strip) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(mac_str_strip_separater(buf), c.len) << c.in;
        EXPECT_STREQ(buf, c.stripped) << c.in;
    }

    char out[18] = "untouched";
    EXPECT_EQ(mac_str_insert_separater("00112233445", out), 11);
    EXPECT_STREQ(out, "untouched") << "11 characters: out is not written";
    EXPECT_EQ(mac_str_insert_separater("a0b1c2d3e4f5", out), 17);
    EXPECT_STREQ(out, "a0:b1:c2:d3:e4:f5");

    const unsigned char mac[6] = {0x00, 0x1A, 0x2b, 0xC3, 0xd4, 0xFF};
    mac_to_str(mac, out);
    EXPECT_STREQ(out, "00:1a:2b:c3:d4:ff");

    unsigned char bytes[6] = {};
    EXPECT_EQ(mac_str_to_bytes("00:1a:2B:c3:d4:ff", bytes), 1);
    EXPECT_EQ(std::memcmp(bytes, mac, 6), 0);
    EXPECT_EQ(mac_str_to_bytes("00:1a:2b:c3:d4", bytes), 0) << "five groups";
    EXPECT_EQ(mac_str_to_bytes(std::string(200, ':').c_str(), bytes), 0) << "long text is copied bounded";

    char text[32] = "aBc-12";
    EXPECT_EQ(str_to_upper(text), 6);
    EXPECT_STREQ(text, "ABC-12");
    EXPECT_EQ(str_to_lower(text), 6);
    EXPECT_STREQ(text, "abc-12");
}

TEST(Util, StringToHex)
{
    const struct {
        const char *hex;
        int len;
        int rc;
        const char *bytes;  // expected, as the raw bytes
    } cases[] = {
        {"0aFF", 4, 1, "\x0a\xff"}, {"0aGF", 4, 0, ""}, {"0ag0", 4, 0, ""}, {"", 0, 1, ""},
        {"zz", -1, 1, ""},          {"0aF", 3, 0, ""},  // odd: the NUL after the last digit fails
        {"0aFF", 3, 1, "\x0a\xff"},                     // odd: the next character is the low digit
    };
    for (const auto &c : cases) {
        unsigned char out[8] = {};
        EXPECT_EQ(rtk_string_to_hex(c.hex, out, c.len), c.rc) << c.hex << " " << c.len;
        if (c.rc == 1) {
            EXPECT_EQ(std::memcmp(out, c.bytes, std::strlen(c.bytes)), 0) << c.hex;
        }
    }
    unsigned char out[8];
    EXPECT_EQ(rtk_string_to_hex(nullptr, out, 2), 0);
    EXPECT_EQ(rtk_string_to_hex("00", nullptr, 2), 0);

    // A length beyond the text stops at its end: exactly sized on the heap,
    // so a read past it is an error under ASan.
    std::unique_ptr<char[]> two(new char[3]{'0', 'a', '\0'});
    EXPECT_EQ(rtk_string_to_hex(two.get(), out, 9), 0);
    std::unique_ptr<char[]> three(new char[4]{'0', 'a', 'f', '\0'});
    EXPECT_EQ(rtk_string_to_hex(three.get(), out, 3), 0);
}

TEST(Util, DeviceIdSourceAndMd5)
{
    const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    char src[32];
    EXPECT_EQ(preprocess_mac_str(mac, src), 21);
    EXPECT_STREQ(src, "ZKT55Z44E33L22K11E00R");

    unsigned char digest[16];
    char hex[33];
    ASSERT_EQ(compute_md5(reinterpret_cast<const unsigned char *>(src), std::strlen(src), digest), 0);
    md5_to_str(digest, hex);
    EXPECT_EQ(hex, hc_test::md5_hex("ZKT55Z44E33L22K11E00R"));

    // Known answers of the digest itself.
    ASSERT_EQ(compute_md5(reinterpret_cast<const unsigned char *>("abc"), 3, digest), 0);
    md5_to_str(digest, hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(compute_md5(nullptr, 0, digest), 0);
    md5_to_str(digest, hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Util, ShiftText)
{
    const struct {
        const char *in;
        int shift;
        const char *out;
    } cases[] = {
        {"Az9", 3, "Dc9"},  {"Dc9", -3, "Az9"},  {"z", 1, "a"},      {"A", -1, "Z"},      {"a b-c!", 1, "b c-d!"},
        {"abc", 26, "abc"}, {"abc", -26, "abc"}, {"abc", 27, "bcd"}, {"abc", -27, "zab"}, {"", 5, ""},
    };
    for (const auto &c : cases) {
        char out[16];
        shift_text(c.in, c.shift, out);
        EXPECT_STREQ(out, c.out) << c.in << " by " << c.shift;
    }
}

TEST(Util, DateAndUptime)
{
    char date[20];
    EXPECT_EQ(get_date_info(date), 0);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
    long up = -1;
    EXPECT_EQ(get_router_uptime_sec(&up), 0);
    EXPECT_GT(up, 0);
}

TEST(Util, DefaultGateway)
{
    hc_test::Root root;
    const char *header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const struct {
        std::string table;
        int rc;
        const char *gw;
    } cases[] = {
        {std::string(header) + "br-lan\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
             "pppoe-wan\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         0, "192.168.1.1"},
        {std::string(header) + "br-lan\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", -1, ""},
        {header, -1, ""},
        // An interface name longer than any buffer is read bounded.
        {std::string(header) + std::string(400, 'e') + "\t00000000\t0101A8C0\t0003\n", -1, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(root.write("/proc/net/route", c.table));
        char gw[16] = "junk";
        EXPECT_EQ(get_default_gateway(gw), c.rc) << c.table;
        EXPECT_STREQ(gw, c.gw);
    }
    std::remove(root.file("/proc/net/route").c_str());
    char gw[16] = "junk";
    EXPECT_EQ(get_default_gateway(gw), -1);
    EXPECT_STREQ(gw, "");
}

TEST(Util, InterfaceAddressAndDns)
{
    uint32_t addr = 1;
    ASSERT_EQ(get_if_ip_addr("lo", &addr), 0);
    EXPECT_EQ(addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(get_if_ip_addr("no-such-if0", &addr), -1);
    EXPECT_EQ(addr, 0u);
    EXPECT_EQ(get_if_ip_addr(std::string(100, 'x').c_str(), &addr), -1);

    EXPECT_EQ(query_dns(nullptr), 0u);
    EXPECT_EQ(query_dns(""), 0u) << "a name that does not resolve";
}

}  // namespace
