// System statistics: the /proc scanners, the fall-backs when a file is
// missing or odd, get_sys_info's exact table, and the WAN port rules.
#include <string>

#include "hostcall/core/stats.h"
#include "hostcall/core/values.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"

namespace {

TEST(Values, LeadingNumberReadsAsAtoi)
{
    const struct {
        const char *text;
        bool found;
        int value;
    } cases[] = {
        {"42", true, 42},
        {" \t-7x", true, -7},
        {"+3", true, 3},
        {"1abc", true, 1},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"99999999999", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
    };
    for (const auto &c : cases) {
        int v = -1;
        EXPECT_EQ(hc::leading_number(c.text, v), c.found) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::size_t pos = 0;
    uint64_t u = 0;
    EXPECT_TRUE(hc::read_unsigned(" 18446744073709551616 7", pos, u));
    EXPECT_EQ(u, UINT64_MAX) << "saturates";
    EXPECT_FALSE(hc::read_unsigned("-5", pos = 0, u)) << "no sign, unlike %lu";
}

TEST(Stats, CpuLineAndUsage)
{
    const struct {
        const char *line;
        bool ok;
        uint64_t total, idle;
    } lines[] = {
        {"cpu  10 20 30 40 50 60 70 80 90 100", true, 360, 40},
        {"cpu 1 2 3 4 5 6 7 8", true, 36, 4},
        {"cpu  1 2 3 4 5 6 7", false, 0, 0},
        {"cpu0 1 2 3 4 5 6 7 8", false, 0, 0},
        {"intr 1 2 3 4 5 6 7 8", false, 0, 0},
        {"cpu  1 2 3 x 5 6 7 8", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : lines) {
        hc::CpuSample s{};
        EXPECT_EQ(hc::parse_cpu_line(c.line, s), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(s.total, c.total) << c.line;
            EXPECT_EQ(s.idle, c.idle) << c.line;
        }
    }

    const struct {
        hc::CpuSample a, b;
        float usage;
    } usage[] = {
        {{1000, 800}, {1400, 1100}, 25.0f},                                     // 100 busy of 400
        {{1000, 800}, {1300, 800}, 100.0f}, {{1000, 800}, {1003, 801}, 66.0f},  // whole percent, rounded down
        {{1000, 800}, {1000, 800}, 1.0f},                                       // no time passed
        {{1000, 800}, {1400, 1200}, 1.0f},                                      // nothing busy
        {{1000, 800}, {900, 700}, 1.0f},                                        // counters went back
    };
    for (const auto &c : usage) EXPECT_EQ(hc::cpu_usage_between(c.a, c.b), c.usage) << c.b.total;
}

TEST(Stats, MemoryAndUptimeScanners)
{
    unsigned long kb = 0;
    EXPECT_TRUE(hc::parse_mem_available("MemTotal:  60000 kB\nMemFree:  9000 kB\nMemAvailable:   18432 kB\n", kb));
    EXPECT_EQ(kb, 18432u);
    EXPECT_FALSE(hc::parse_mem_available("MemTotal:  60000 kB\nMemFree:  9000 kB\n", kb)) << "an old kernel";
    EXPECT_FALSE(hc::parse_mem_available("MemAvailable: n/a\n", kb));
    EXPECT_FALSE(hc::parse_mem_available(" MemAvailable: 5 kB\n", kb)) << "only at a line's start";

    const struct {
        unsigned long available;
        float usage;
    } usage[] = {{18432, 50.0f}, {0, 100.0f}, {36863, 0.0f}, {36864, 0.0f}, {1000000, 0.0f}, {36000, 2.0f}};
    for (const auto &c : usage) EXPECT_EQ(hc::memory_usage_of(c.available), c.usage) << c.available;

    long s = -1;
    EXPECT_TRUE(hc::parse_uptime("12345.67 45678.90\n", s));
    EXPECT_EQ(s, 12345);
    EXPECT_FALSE(hc::parse_uptime("up\n", s));
}

TEST(Stats, SysInfoTable)
{
    hc_test::Root root;
    hc_test::Clock clock;
    hc_test::Lua lua;
    root.write("/proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0 0 0\n");
    root.write("/proc/meminfo", "MemTotal:  60000 kB\nMemFree:  9000 kB\nMemAvailable:   18432 kB\n");
    root.write("/proc/uptime", "12345.67 45678.90\n");
    // One second later the counters have moved: 100 busy of 400.
    clock.on_wait = [&] { root.write("/proc/stat", "cpu  150 0 150 1100 0 0 0 0 0 0\n"); };

    ASSERT_EQ(get_sys_info(lua.L), 1);
    EXPECT_EQ(
        lua.strings(),
        (std::map<std::string, std::string>{
            {"cpu_usage", "25.000000"}, {"memory_usage", "50.000000"}, {"memory_free", "18432"}, {"uptime", "12345"}}));
    EXPECT_EQ(clock.sleeps(), std::vector<unsigned>{1}) << "one second between the CPU samples";
}

TEST(Stats, SysInfoFallBacks)
{
    hc_test::Root root;
    hc_test::Clock clock;
    hc_test::Lua lua;
    testing::internal::CaptureStdout();
    ASSERT_EQ(get_sys_info(lua.L), 1);
    EXPECT_EQ(lua.strings(),
              (std::map<std::string, std::string>{
                  {"cpu_usage", "0.000000"}, {"memory_usage", "10.000000"}, {"memory_free", "10240"}, {"uptime", "0"}}))
        << "no /proc files at all";
    EXPECT_TRUE(clock.sleeps().empty()) << "nothing to wait for";

    root.write("/proc/stat", "garbage\n");
    root.write("/proc/meminfo", "MemTotal:  60000 kB\n");
    root.write("/proc/uptime", "soon\n");
    lua_settop(lua.L, 0);
    ASSERT_EQ(get_sys_info(lua.L), 1);
    EXPECT_EQ(
        lua.strings(),
        (std::map<std::string, std::string>{
            {"cpu_usage", "0.000000"}, {"memory_usage", "10.000000"}, {"memory_free", "10240"}, {"uptime", "-1"}}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("get_stat_data: getCpuTotal Failed to open file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("fscanf failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("get uptime failed\r"), std::string::npos) << out;

    // A board with more than 36 MB available shows 0.0, not a wrapped value.
    root.write("/proc/meminfo", "MemTotal: 250000 kB\nMemFree: 9000 kB\nMemAvailable: 180000 kB\n");
    unsigned long available = 0;
    float usage = -1;
    EXPECT_EQ(get_memory_info(&available, &usage), 0);
    EXPECT_EQ(available, 180000u);
    EXPECT_EQ(usage, 0.0f);
    EXPECT_EQ(get_memory_info(nullptr, &usage), -1);
}

TEST(Stats, WanPortRules)
{
    const struct {
        const char *ifname, *detected, *cfg;
        int port;
    } cases[] = {
        {"eth2", "5", "6", 3},      {"eth0", nullptr, nullptr, 1}, {"eth3.100", nullptr, nullptr, 4},
        {"eth4", "2", "6", 2},  // eth4 and above fall through to the link ids
        {"eth10", nullptr, "6", 6}, {"eth", "0", "6", 6},          {"wan1_4096", "0", "6", 6},
        {nullptr, "-3", "5", 5},    {nullptr, nullptr, "-2", 0},   {nullptr, nullptr, nullptr, 0},
        {"ETH1", "x", "y", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hc::wan_port_from(c.ifname, c.detected, c.cfg), c.port)
            << (c.ifname ? c.ifname : "-") << " " << (c.detected ? c.detected : "-") << " " << (c.cfg ? c.cfg : "-");

    hc_test::Root root;
    hc_test::Lua lua;
    std::string network;
    for (int i = 0; i < 6; ++i) network += "config device\n\toption name 'dev" + std::to_string(i) + "'\n";
    root.write("/etc/config/network", network + "\toption ifname 'eth2'\n");
    root.write("/etc/config/auto_wan", "config auto_wan 'auto_wan'\n\toption cfg_linkid '4'\n");
    ASSERT_EQ(lua_get_wan_port(lua.L), 1);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "3");
    EXPECT_EQ(lua_type(lua.L, -1), LUA_TSTRING);
    root.write("/etc/config/network", network + "\toption ifname 'eth7'\n");
    EXPECT_EQ(hc::get_wan_port_number(), 4) << "the configured link id";
}

}  // namespace
