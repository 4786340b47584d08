// WAN and wireless throughput: the 32-byte cache record byte for byte, the
// rate rules (first call, same second, clock set back, counter wrap), and
// the script functions over a scratch /sys and /tmp with the test clock.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "hostcall/core/rates.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "platform/fixed_text.h"
#include "tests/support/fake_commands.h"
#include "tests/support/hex.h"

namespace {

using hc::RateOrder;
using hc::RateSample;

constexpr long long kT = 1700000000;

std::string record(const RateSample &s, RateOrder order)
{
    uint8_t b[hc::kRateCacheSize];
    hc::encode_rate_cache(s, order, b);
    return std::string(reinterpret_cast<const char *>(b), sizeof b);
}

RateSample cached(const hc_test::Root &root, const char *path, RateOrder order)
{
    const std::string b = root.read(path);
    RateSample s{};
    EXPECT_TRUE(hc::decode_rate_cache({reinterpret_cast<const uint8_t *>(b.data()), b.size()}, order, s)) << path;
    return s;
}

void counters(const hc_test::Root &root, const std::string &ifname, uint64_t tx, uint64_t rx)
{
    root.write("/sys/class/net/" + ifname + "/statistics/tx_bytes", std::to_string(tx) + "\n");
    root.write("/sys/class/net/" + ifname + "/statistics/rx_bytes", std::to_string(rx) + "\n");
}

TEST(Rates, CacheRecordLayout)
{
    const RateSample s{0x0102030405060708, 0x1112131415161718, 0x2122232425262728, 0x31323334, 0x41424344};
    const std::string head =
        "0807060504030201"
        "1817161514131211"
        "2827262524232221";
    const std::string wan = record(s, RateOrder::tx_first);
    EXPECT_EQ(rt::to_hex(reinterpret_cast<const uint8_t *>(wan.data()), 32), head +
                                                                                 "34333231"
                                                                                 "44434241")
        << "WAN: transmit rate at 24, receive at 28";
    const std::string wlan = record(s, RateOrder::rx_first);
    EXPECT_EQ(rt::to_hex(reinterpret_cast<const uint8_t *>(wlan.data()), 32), head +
                                                                                  "44434241"
                                                                                  "34333231")
        << "wireless: receive rate at 24, transmit at 28";

    RateSample back{};
    ASSERT_TRUE(hc::decode_rate_cache({reinterpret_cast<const uint8_t *>(wlan.data()), 32}, RateOrder::rx_first, back));
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    EXPECT_FALSE(
        hc::decode_rate_cache({reinterpret_cast<const uint8_t *>(wlan.data()), 31}, RateOrder::rx_first, back));
    EXPECT_EQ(back.time, 0) << "a short record reads as no sample";
}

TEST(Rates, RateRules)
{
    const RateSample prev{kT, 10 * 1024, 100 * 1024, 7, 8};
    const struct {
        RateSample prev;
        long long now;
        uint64_t tx, rx;
        uint32_t tx_rate, rx_rate;
        const char *what;
    } cases[] = {
        {prev, kT + 2, 30 * 1024, 300 * 1024, 10, 100, "KiB per second over two seconds"},
        {prev, kT + 3, 10 * 1024 + 3071, 100 * 1024, 0, 0, "integer division"},
        {prev, kT + 2, 5 * 1024, 300 * 1024, 0, 100, "a counter that went down (reset or wrap)"},
        {{}, kT, 30 * 1024, 300 * 1024, 0, 0, "no previous sample: the first call after boot"},
        {prev, kT, 30 * 1024, 300 * 1024, 0, 0, "the same second"},
        {prev, kT - 5, 30 * 1024, 300 * 1024, 0, 0, "a clock set back"},
        {{-4, 0, 0, 0, 0}, kT, 1 << 20, 1 << 20, 0, 0, "a negative time is no sample"},
        {{1, 0, 0, 0, 0}, 2, UINT64_MAX, 0, UINT32_MAX, 0, "a rate beyond 32 bits saturates"},
    };
    for (const auto &c : cases) {
        const RateSample s = hc::next_rate_sample(c.prev, c.now, c.tx, c.rx);
        EXPECT_EQ(s.time, c.now) << c.what;
        EXPECT_EQ(s.tx_bytes, c.tx) << c.what;
        EXPECT_EQ(s.rx_bytes, c.rx) << c.what;
        EXPECT_EQ(s.tx_rate, c.tx_rate) << c.what;
        EXPECT_EQ(s.rx_rate, c.rx_rate) << c.what;
    }

    EXPECT_TRUE(hc::rate_cache_fresh(prev, kT));
    EXPECT_TRUE(hc::rate_cache_fresh(prev, kT + 1));
    EXPECT_FALSE(hc::rate_cache_fresh(prev, kT + 2));
    EXPECT_FALSE(hc::rate_cache_fresh(prev, kT - 1)) << "a clock set back resamples";
    EXPECT_FALSE(hc::rate_cache_fresh({}, 1)) << "a zero record is no sample";
}

class WanSpeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string network;
        for (int i = 0; i < 6; ++i) network += "config device\n\toption name 'dev" + std::to_string(i) + "'\n";
        root.write("/etc/config/network", network + "\toption ifname 'eth3'\n");
        mqtt_device_model[0] = '\0';
    }
    void TearDown() override { mqtt_device_model[0] = '\0'; }

    // get_wan_speed as a script calls it: {tx, rx}.
    std::pair<double, double> speed()
    {
        lua_settop(lua.L, 0);
        EXPECT_EQ(platform_get_wan_speed(lua.L), 2);
        return {lua_tonumber(lua.L, 1), lua_tonumber(lua.L, 2)};
    }

    hc_test::Root root;
    hc_test::Clock clock{kT};
    hc_test::Lua lua;
    const char *cache = "/tmp/wan_rate_cache";
};

TEST_F(WanSpeed, FirstCallThenRatesThenTheSameSecond)
{
    counters(root, "eth3", 1000, 5000);
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0)) << "first call after boot";
    const RateSample first = cached(root, cache, RateOrder::tx_first);
    EXPECT_EQ(first.time, kT);
    EXPECT_EQ(first.tx_bytes, 1000u);
    EXPECT_EQ(first.rx_bytes, 5000u);
    struct stat st;
    ASSERT_EQ(stat(root.file(cache).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_size, 32);

    clock.advance(2);
    counters(root, "eth3", 1000 + 2 * 1024 * 30, 5000 + 2 * 1024 * 400);
    EXPECT_EQ(speed(), std::make_pair(30.0, 400.0));

    // Within the next second the cached rates answer, whatever the counters say.
    counters(root, "eth3", 0, 0);
    clock.advance(1);
    EXPECT_EQ(speed(), std::make_pair(30.0, 400.0));
    EXPECT_EQ(cached(root, cache, RateOrder::tx_first).time, kT + 2) << "no resample";

    // The counters were reset meanwhile: 0 for both, and a new sample.
    clock.advance(1);
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(cached(root, cache, RateOrder::tx_first).time, kT + 4);
}

TEST_F(WanSpeed, ClockSetBackIsNoPreviousSample)
{
    counters(root, "eth3", 1 << 20, 1 << 20);
    root.write(cache, record({kT + 3600, 0, 0, 11, 12}, RateOrder::tx_first));
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
    const RateSample s = cached(root, cache, RateOrder::tx_first);
    EXPECT_EQ(s.time, kT) << "the cache is rewritten with the present";
    EXPECT_EQ(s.tx_bytes, 1u << 20);

    // A cache file of the wrong size is no sample either.
    root.write(cache, "short");
    clock.advance(5);
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(root.read(cache).size(), 32u);
}

TEST_F(WanSpeed, InterfaceChoice)
{
    // No WAN device configured: 0 and 0, and a zero record.
    root.write("/etc/config/network", "config device\n\toption name 'br-lan'\n");
    root.write(cache, record({kT, 1, 2, 3, 4}, RateOrder::tx_first));
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(root.read(cache), std::string(32, '\0'));

    // The ONT models count on their PON interface.
    platform::fixed_copy(mqtt_device_model, "RT3300AXT-H");
    counters(root, "pon", 4096, 8192);
    root.write(cache, record({kT - 2, 0, 0, 0, 0}, RateOrder::tx_first));
    EXPECT_EQ(speed(), std::make_pair(2.0, 4.0));

    // A name that would leave /sys/class/net reads no counters.
    mqtt_device_model[0] = '\0';
    std::string network;
    for (int i = 0; i < 6; ++i) network += "config device\n";
    root.write("/etc/config/network", network + "\toption ifname '../../../etc'\n");
    root.write("/etc/statistics/tx_bytes", "999999999\n");
    root.write(cache, record({clock.now() - 2, 0, 0, 0, 0}, RateOrder::tx_first));
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
}

TEST_F(WanSpeed, PlantedLinkIsNotFollowed)
{
    root.write("/etc/shadow", "keep me\n");
    ASSERT_EQ(symlink(root.file("/etc/shadow").c_str(), root.file(cache).c_str()), 0);
    counters(root, "eth3", 1000, 5000);
    EXPECT_EQ(speed(), std::make_pair(0.0, 0.0));
    EXPECT_EQ(root.read("/etc/shadow"), "keep me\n");
}

class WlanSpeed : public ::testing::Test {
protected:
    // get_wlan_speed as a script calls it.
    std::vector<double> speed()
    {
        lua_settop(lua.L, 0);
        EXPECT_EQ(platform_get_wlan_speed(lua.L), 4);
        return {lua_tonumber(lua.L, 1), lua_tonumber(lua.L, 2), lua_tonumber(lua.L, 3), lua_tonumber(lua.L, 4)};
    }

    hc_test::Root root;
    hc_test::Clock clock{kT};
    hc_test::Lua lua;
    rt::FakeCommands cmds{{0, "1\n"}};
    const char *c24 = "/tmp/wlan_rate_cache_24g";
    const char *c5 = "/tmp/wlan_rate_cache_5g";
};

TEST_F(WlanSpeed, BandsSumRadioAndBackhaul)
{
    counters(root, "default_radio0", 1024, 2048);
    counters(root, "em_bh_2g_ap", 1024, 2048);
    counters(root, "default_radio1", 0, 0);
    root.write(c24, record({kT - 2, 0, 0, 0, 0}, RateOrder::rx_first));
    root.write(c5, record({kT - 1, 0, 0, 5, 6}, RateOrder::rx_first));
    // 2.4 GHz: 2 KiB sent and 4 KiB received over 2 s; 5 GHz: still fresh.
    EXPECT_EQ(speed(), (std::vector<double>{2, 1, 6, 5}));
    const RateSample s = cached(root, c24, RateOrder::rx_first);
    EXPECT_EQ(s.tx_bytes, 2048u);
    EXPECT_EQ(s.rx_bytes, 4096u);
    EXPECT_EQ(root.read(c24).substr(24), std::string("\2\0\0\0\1\0\0\0", 8)) << "receive rate first";
    EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"hi_cfm get board.wlan24", "hi_cfm get board.wlan58"}));
}

TEST_F(WlanSpeed, DisabledBandReadsZeroAndZeroesItsCache)
{
    counters(root, "default_radio0", 1 << 20, 1 << 20);
    counters(root, "default_radio1", 1 << 20, 1 << 20);
    const struct {
        const char *hi_cfm;  // what hi_cfm get board.wlan24 prints
        const char *uci;     // wireless.radio0
        bool enabled;
    } cases[] = {
        {"1\n", "", true},
        {"0\n", "", false},
        {"", "", true},  // prints no number: not "equal to 0"
        {"1\n", "\toption disabled '1'\n", false},
        {"1\n", "\toption disabled '0'\n", true},
        {"1\n", "\toption disabled 'no'\n", true},
    };
    for (const auto &c : cases) {
        cmds.on({"hi_cfm", "get", "board.wlan24"}, {0, c.hi_cfm});
        root.write("/etc/config/wireless", std::string("config wifi-device 'radio0'\n") + c.uci);
        root.write(c24, record({clock.now() - 2, 0, 0, 9, 9}, RateOrder::rx_first));
        root.write(c5, record({clock.now() - 2, 0, 0, 0, 0}, RateOrder::rx_first));
        const std::vector<double> got = speed();
        const double r = c.enabled ? 512 : 0;
        EXPECT_EQ(got, (std::vector<double>{r, r, 512, 512})) << c.hi_cfm << c.uci;
        if (!c.enabled) {
            EXPECT_EQ(root.read(c24), std::string(32, '\0')) << c.hi_cfm << c.uci;
        }
        clock.advance(10);
    }
}

}  // namespace
