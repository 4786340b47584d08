// The result tables as a script sees them: keys, value texts, list shape.
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"
#include "hostcall/test/hc_test.h"

namespace {

using Strings = std::map<std::string, std::string>;

// Builders push their tables onto L, the fixture's Lua state; each test clears the stack with
// lua_settop between checks.
class Builders : public ::testing::Test {
protected:
    hc_test::Lua lua;
    lua_State *L = lua.L;
    // The entry under key of the table on top, as texts.
    Strings entry(const char *key)
    {
        lua_getfield(L, -1, key);
        Strings s = lua.strings();
        lua_pop(L, 1);
        return s;
    }
};

TEST_F(Builders, ListsAreKeyedByPositionTexts)
{
    // The first call passes 1 and the second 0, and only one list ends up on the stack. Each entry
    // is stored under its position as text.
    EXPECT_EQ(add_family_info_to_lua(L, 1, 0, 7, "kids"), 1);
    EXPECT_EQ(add_family_info_to_lua(L, 0, 1, 8, "guests"), 1);
    EXPECT_EQ(lua_gettop(L), 1) << "one list on the stack";
    EXPECT_EQ(lua.strings(), (Strings{{"0", "{table}"}, {"1", "{table}"}}));
    // Because the keys are texts, the length operator and ipairs see nothing in the list.
    EXPECT_EQ(lua_objlen(L, -1), 0u) << "#t is 0: the keys are texts";
    EXPECT_EQ(entry("0"), (Strings{{"family_name", "kids"}, {"family_index", "7"}}));
    EXPECT_EQ(entry("1"), (Strings{{"family_name", "guests"}, {"family_index", "8"}}));
}

TEST_F(Builders, SingleTables)
{
    const unsigned char mac[6] = {0xA0, 0xb1, 0x02, 0x03, 0x04, 0xFF};
    // The model argument is not used: the table holds "RT8120". The MAC comes out as lowercase hex
    // with no separators.
    add_base_info_to_lua(L, "maker", "ignored", "HW1", mac, "SN1", "SW1", "2024", "router");
    EXPECT_EQ(lua.strings(), (Strings{{"manufacturer", "maker"},
                                      {"model", "RT8120"},
                                      {"hardware_ver", "HW1"},
                                      {"mac", "a0b1020304ff"},
                                      {"serial_num", "SN1"},
                                      {"software_ver", "SW1"},
                                      {"software_time", "2024"},
                                      {"device_type", "router"}}));
    lua_settop(L, 0);

    // Floats are written with six decimals, integers as they are.
    add_sys_info_to_lua(L, 12.5f, 50.0f, 18432, 3600);
    EXPECT_EQ(
        lua.strings(),
        (Strings{
            {"cpu_usage", "12.500000"}, {"memory_usage", "50.000000"}, {"memory_free", "18432"}, {"uptime", "3600"}}));
    lua_settop(L, 0);

    // The last four numbers take their low byte; the level flag is a word.
    add_firewall_info_to_lua(L, 1, 1, 0, 1, 0, 1, 1, 4000000000u);
    // A first argument of 1 gives this level text; all zeros give "normal" below.
    EXPECT_EQ(lua.strings(), (Strings{{"level", "hight"},
                                      {"prevent_dos", "1"},
                                      {"smart_prevent", "0"},
                                      {"drop_invalid_packets", "1"},
                                      {"send_icmp_redirects", "0"},
                                      {"rfc1918_ip_filter", "1"},
                                      {"dns_anti_fraud", "1"},
                                      {"reverse_path_filter", "4000000000"}}));
    lua_settop(L, 0);
    add_firewall_info_to_lua(L, 0, 0, 0, 0, 1, 1, 1, 2);
    EXPECT_EQ(lua.strings()["level"], "normal");
    lua_settop(L, 0);

    add_iptv_info_to_lua(L, 1, 1, 45, 4, 3);
    EXPECT_EQ(lua.strings(),
              (Strings{{"enable", "1"}, {"vlan_mode", "1"}, {"vlan_id", "45"}, {"wan_port", "4"}, {"lan_port", "3"}}));
    lua_settop(L, 0);
    // The MAC comes first in the arguments but is stored under "mac", and the status under
    // "pair_status".
    add_pair_result_to_lua(L, "AA:BB:CC:DD:EE:FF", "success");
    EXPECT_EQ(lua.strings(), (Strings{{"pair_status", "success"}, {"mac", "AA:BB:CC:DD:EE:FF"}}));
    lua_settop(L, 0);
    add_qos_info_to_lua(L, 1);
    EXPECT_EQ(lua.strings(), (Strings{{"ai_qos", "1"}}));
    lua_settop(L, 0);
    add_vpn_info_to_lua(L, 0);
    EXPECT_EQ(lua.strings(), (Strings{{"enable", "0"}}));
    lua_settop(L, 0);
    // Pushes an empty table.
    add_nil_table(L);
    EXPECT_TRUE(lua_istable(L, -1));
    EXPECT_TRUE(lua.strings().empty());
}

TEST_F(Builders, ClientDetailsOnlyWhenOnline)
{
    // The third argument is the online flag. Only online clients get ip_address, connect_type,
    // rssi, upload, download and client_type; offline ones keep five keys.
    add_client_info_to_lua(L, 1, 0, 1, "pc", "192.168.1.2", "aa:bb", "wired", 2, 0, "-40", "10", "20", "pc");
    add_client_info_to_lua(L, 0, 1, 0, "phone", "192.168.1.3", "cc:dd", "wifi", 3, 1, "-60", "1", "2", "phone");
    EXPECT_EQ(entry("0"), (Strings{{"online", "1"},
                                   {"hostname", "pc"},
                                   {"mac", "aa:bb"},
                                   {"family_index", "2"},
                                   {"ban", "0"},
                                   {"ip_address", "192.168.1.2"},
                                   {"connect_type", "wired"},
                                   {"rssi", "-40"},
                                   {"upload", "10"},
                                   {"download", "20"},
                                   {"client_type", "pc"}}));
    EXPECT_EQ(entry("1"),
              (Strings{{"online", "0"}, {"hostname", "phone"}, {"mac", "cc:dd"}, {"family_index", "3"}, {"ban", "1"}}));
}

TEST_F(Builders, SubListsCountFromZeroAndStayInTheirFields)
{
    char urls[2][128];
    // With no NUL, the first URL is read as exactly 128 bytes. Keys count from url_0.
    std::memset(urls, 'u', sizeof urls);  // no NUL anywhere: each field stops at 128
    std::strcpy(urls[1], "b.example");
    // The list entry goes under key "5", and the count of 2 selects both rows of urls.
    add_url_list_info_to_lua(L, 1, 5, 2, 1, 2, urls);
    lua_getfield(L, -1, "5");
    Strings e = lua.strings();
    EXPECT_EQ(e["family_index"], "2");
    EXPECT_EQ(e["url_limit_type"], "1");
    lua_getfield(L, -1, "urls");
    EXPECT_EQ(lua.strings(), (Strings{{"url_0", std::string(128, 'u')}, {"url_1", "b.example"}}));
    lua_settop(L, 0);

    // The child MACs are fixed 18-byte fields, keyed mac_0 and mac_1.
    const char children[2][18] = {"AA:AA:AA:AA:AA:AA", "BB:BB:BB:BB:BB:BB"};
    add_mesh_info_to_lua(L, 1, 0, "sat", "hall", "HW", "SW", "agent", "100", "192.168.1.9", "CC", "wifi", "1", "2", 2,
                         children);
    lua_getfield(L, -1, "0");
    lua_getfield(L, -1, "child_devices");
    EXPECT_EQ(lua.strings(), (Strings{{"mac_0", "AA:AA:AA:AA:AA:AA"}, {"mac_1", "BB:BB:BB:BB:BB:BB"}}));
    lua_settop(L, 0);

    // The alias is built from index 2. The channel number becomes text, and date_list is a nested
    // table among 14 keys.
    add_ap_info_to_lua(L, 1, 2, "net", "11ax", "80", "auto", 36, "off", "psk2", "ccmp", "ccmp", "pw", "0", "100");
    lua_getfield(L, -1, "2");
    Strings ap = lua.strings();
    EXPECT_EQ(ap["alias"], "ssid2");
    EXPECT_EQ(ap["channel"], "36");
    EXPECT_EQ(ap["date_list"], "{table}");
    EXPECT_EQ(ap.size(), 14u);
}

TEST_F(Builders, ByteAndCounterFormats)
{
    const unsigned char ch[2] = {36, 200}, q[2] = {90, 255};
    // Each channel byte becomes a key whose value is the quality byte at the same position. A
    // count of 0 gives an empty table.
    add_channel_quality_info_to_lua(L, 1, "5G", 2, ch, q);
    add_channel_quality_info_to_lua(L, 0, "2.4G", 0, ch, q);
    EXPECT_EQ(entry("5G"), (Strings{{"36", "90"}, {"200", "255"}}));
    EXPECT_TRUE(entry("2.4G").empty());
    lua_settop(L, 0);

    // The largest 32-bit value prints in full.
    add_throughput_info_to_lua(L, 1, 0, "eth4", 4294967295ul, 0);
    EXPECT_EQ(entry("0"), (Strings{{"interface", "eth4"}, {"upload", "4294967295"}, {"download", "0"}}));
    lua_settop(L, 0);
    add_upgrade_info_to_lua(L, 1, 3, "aabbccddeeff", "DOWNLOAD_SUCCESS", 77);
    EXPECT_EQ(entry("3"),
              (Strings{{"mac", "aabbccddeeff"}, {"download_status", "DOWNLOAD_SUCCESS"}, {"upgrade_time", "77"}}));
    add_scan_result_to_lua(L, 0, 4, "AA", "mesh");
    EXPECT_EQ(entry("4"), (Strings{{"ssid", "mesh"}, {"mac", "AA"}}));
    add_date_list_info_to_lua(L, 0, 5, 1, 6, 480, 1320);
    EXPECT_EQ(entry("5"),
              (Strings{{"family_index", "1"}, {"date_week", "6"}, {"on_time", "480"}, {"off_time", "1320"}}));
}

TEST_F(Builders, DiagnosisTables)
{
    // These three keys head every self-diagnosis table.
    const Strings head{{"cmd", "self_diagnosis"}, {"result_code", "0"}, {"result_desc", ""}};
    begin_self_diagnosis_table(L);
    EXPECT_EQ(lua.strings(), head);

    const struct {
        unsigned long delay;
        const char *text;
    } delays[] = {{0, "0"}, {9999, "9999"}, {10000, ""}, {4294967295ul, ""}};
    for (const auto &d : delays) {
        lua_settop(L, 0);
        add_dns_delay_to_lua(L, d.delay);
        Strings t = lua.strings();
        EXPECT_EQ(t["dns_delay"], d.text) << d.delay;
        EXPECT_EQ(t.size(), 4u);
    }

    lua_settop(L, 0);
    const uint32_t speeds[3] = {1000, 0, 4294967295u};
    // Unlike the zero-based lists above, speeds are keyed from "1". They sit in one nested table
    // beside the three head keys.
    add_connection_speed_to_lua(L, speeds, 3);
    EXPECT_EQ(entry("connection_speed"), (Strings{{"1", "1000"}, {"2", "0"}, {"3", "4294967295"}}));
    EXPECT_EQ(lua.strings().size(), 4u);

    lua_settop(L, 0);
    hc_signal_quality_entry sq[2];
    // The name (64 bytes) and value (8 bytes) are read only up to their field sizes when no NUL is
    // present.
    std::memset(sq, 'n', sizeof sq);  // unterminated name and value stay in their fields
    std::strcpy(sq[1].name, "sta2");
    std::strcpy(sq[1].value, "-70");
    add_signal_quality_to_lua(L, 2, sq);
    EXPECT_EQ(entry("signal_quality"), (Strings{{std::string(64, 'n'), std::string(8, 'n')}, {"sta2", "-70"}}));
}

TEST_F(Builders, DebugLinesGoToTheLog)
{
    hc_test::Root root;
    // With this file holding 3, the builders' debug lines are expected in it.
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "3\n"));
    add_family_info_to_lua(L, 1, 0, 7, "kids");
    add_firewall_info_to_lua(L, 0, 0, 0, 0, 0, 0, 0, 0);
    add_iptv_info_to_lua(L, 0, 0, 0, 0, 0);
    std::string log = root.read("/tmp/lua_c_log");
    // Each match starts at "): " to skip the variable prefix, and the line endings differ from
    // builder to builder.
    EXPECT_NE(log.find("): ==> add_family_info_to_lua family_idx=7, family_name=kids\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): 11<======Exit add_firewall_info_to_lua\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): <======Exit add_iptv_info_to_lua\n"), std::string::npos) << log;
}

TEST(Args, NumbersAreClampedBeforeConversion)
{
    const struct {
        double v;
        long long lo, hi, out;
    } cases[] = {
        {3.9, INT_MIN, INT_MAX, 3},
        {-3.9, INT_MIN, INT_MAX, -3},
        {1e300, INT_MIN, INT_MAX, INT_MAX},
        {-1e300, INT_MIN, INT_MAX, INT_MIN},
        {-5, 0, UINT_MAX, 0},
        {1e300, 0, UINT_MAX, UINT_MAX},
        {NAN, INT_MIN, INT_MAX, 0},
        {INFINITY, 0, UINT_MAX, UINT_MAX},
        {-INFINITY, 0, UINT_MAX, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(hc::clamp_number(c.v, c.lo, c.hi), c.out) << c.v;
}

TEST(Scripts, DecryptPwdUndoesTheShift)
{
    hc_test::Lua lua;
    char scrambled[16];
    // The password is scrambled with the same shift that decrypt_pwd undoes. The 16-byte buffer
    // holds the 12 characters and a NUL.
    shift_text("Pass word-9z", HOSTCALL_DECRYPT_SHIFT, scrambled);
    lua_pushstring(lua.L, scrambled);
    lua_setglobal(lua.L, "scrambled");
    // Only the second argument is unscrambled; the first is not used.
    EXPECT_EQ(lua.run("assert(hostcall.decrypt_pwd('ignored', scrambled) == 'Pass word-9z')"), "");
    // Called with no arguments, decrypt_pwd returns no value at all.
    EXPECT_EQ(lua.run("assert(select('#', hostcall.decrypt_pwd()) == 0)"), "");
    // An input of 2000 characters comes back cut to 1023.
    EXPECT_EQ(lua.run("assert(#hostcall.decrypt_pwd(string.rep('a', 2000)) == 1023)"), "");
}

}  // namespace
