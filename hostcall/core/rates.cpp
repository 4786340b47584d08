#include "hostcall/core/rates.h"

#include <fcntl.h>

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "hostcall/core/clock.h"
#include "hostcall/core/command.h"
#include "hostcall/core/files.h"
#include "hostcall/core/values.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"
#include "platform/wire.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kWanCache = "/tmp/wan_rate_cache";
constexpr mode_t kCacheMode = 0700;

// A wireless band: its cache, the radio's and the mesh backhaul's
// interfaces, and where its enabled state is kept.
struct Band {
    const char *cache;
    const char *radio_if;
    const char *backhaul_if;
    const char *board_key;  // hi_cfm get <key>
    const char *uci_radio;  // wireless.<radio>.disabled
};
constexpr Band kBand24{"/tmp/wlan_rate_cache_24g", "default_radio0", "em_bh_2g_ap", "board.wlan24", "radio0"};
constexpr Band kBand5{"/tmp/wlan_rate_cache_5g", "default_radio1", "em_bh_5g_ap", "board.wlan58", "radio1"};

// An interface name from configuration becomes part of a /sys path: only a
// real name (no '/', not a dot name) is looked up.
bool usable_ifname(std::string_view name)
{
    return !name.empty() && name.size() < 16 && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// /sys/class/net/<ifname>/statistics/<counter>; 0 when it cannot be read.
uint64_t read_counter(const char *ifname, const char *counter)
{
    if (!usable_ifname(ifname)) return 0;
    char path[96];
    std::snprintf(path, sizeof path, "/sys/class/net/%s/statistics/%s", ifname, counter);
    char text[32];
    long n = read_file(path, text, sizeof text);
    uint64_t v = 0;
    std::size_t pos = 0;
    if (n > 0) read_unsigned(std::string_view(text, static_cast<std::size_t>(n)), pos, v);
    return v;
}

bool read_cache(const char *path, RateOrder order, RateSample &out)
{
    uint8_t buf[kRateCacheSize];
    long n = read_file(path, buf, sizeof buf);
    return n == static_cast<long>(sizeof buf) && decode_rate_cache(buf, order, out);
}

void write_cache(const char *path, RateOrder order, const RateSample &s)
{
    uint8_t buf[kRateCacheSize];
    encode_rate_cache(s, order, buf);
    write_tmp_file(path, std::string_view(reinterpret_cast<const char *>(buf), sizeof buf), kCacheMode);
}

// The cached sample while it is fresh; otherwise a new one over the summed
// counters of the interfaces, written back.
RateSample sample(const char *cache, RateOrder order, std::initializer_list<const char *> ifnames)
{
    RateSample prev{};
    const bool have = read_cache(cache, order, prev);
    const int64_t now = wall_seconds();
    if (have && rate_cache_fresh(prev, now)) return prev;
    uint64_t tx = 0, rx = 0;
    for (const char *ifname : ifnames) {
        tx += read_counter(ifname, "tx_bytes");
        rx += read_counter(ifname, "rx_bytes");
    }
    const RateSample next = next_rate_sample(have ? prev : RateSample{}, now, tx, rx);
    write_cache(cache, order, next);
    return next;
}

// Enabled unless the board says it has no such radio (hi_cfm prints 0) or
// the radio's `disabled` option holds a non-zero number.
bool wlan_radio_enabled(const Band &b)
{
    char line[32];
    int v = 0;
    if (read_command_line({"hi_cfm", "get", b.board_key}, line, sizeof line) == 0 && leading_number(line, v) && v == 0)
        return false;
    char disabled[16];
    return !(zkuci_get("wireless", b.uci_radio, "disabled", disabled, sizeof disabled) == 0 &&
             leading_int(disabled) != 0);
}

RateSample sample_wlan_band_rate(const Band &b)
{
    if (!wlan_radio_enabled(b)) {
        write_cache(b.cache, RateOrder::rx_first, RateSample{});
        return RateSample{};
    }
    return sample(b.cache, RateOrder::rx_first, {b.radio_if, b.backhaul_if});
}

uint32_t rate_of(uint64_t now_bytes, uint64_t prev_bytes, int64_t seconds)
{
    if (now_bytes < prev_bytes) return 0;
    // (delta / 1024) / seconds is delta / (seconds * 1024) without the overflow.
    const uint64_t r = (now_bytes - prev_bytes) / 1024 / static_cast<uint64_t>(seconds);
    return r > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(r);
}

}  // namespace

void encode_rate_cache(const RateSample &s, RateOrder order, uint8_t (&out)[kRateCacheSize])
{
    platform::wire::Writer w(out, sizeof out);
    w.u64le(static_cast<uint64_t>(s.time));
    w.u64le(s.tx_bytes);
    w.u64le(s.rx_bytes);
    w.u32le(order == RateOrder::tx_first ? s.tx_rate : s.rx_rate);
    w.u32le(order == RateOrder::tx_first ? s.rx_rate : s.tx_rate);
}

bool decode_rate_cache(std::span<const uint8_t> in, RateOrder order, RateSample &out)
{
    out = RateSample{};
    if (in.size() != kRateCacheSize) return false;
    platform::wire::Reader r(in);
    RateSample s{};
    uint32_t first = 0, second = 0;
    if (!r.i64le(s.time) || !r.u64le(s.tx_bytes) || !r.u64le(s.rx_bytes) || !r.u32le(first) || !r.u32le(second))
        return false;
    s.tx_rate = order == RateOrder::tx_first ? first : second;
    s.rx_rate = order == RateOrder::tx_first ? second : first;
    out = s;
    return true;
}

bool rate_cache_fresh(const RateSample &cached, int64_t now)
{
    return cached.time > 0 && now >= cached.time && now - cached.time <= 1;
}

RateSample next_rate_sample(const RateSample &prev, int64_t now, uint64_t tx_bytes, uint64_t rx_bytes)
{
    RateSample s{now, tx_bytes, rx_bytes, 0, 0};
    // No previous sample, the same second, or a clock set back: nothing to
    // divide by.
    if (prev.time <= 0 || now <= prev.time) return s;
    s.tx_rate = rate_of(tx_bytes, prev.tx_bytes, now - prev.time);
    s.rx_rate = rate_of(rx_bytes, prev.rx_bytes, now - prev.time);
    return s;
}

void sample_wan_rates(WanRates &out)
{
    char ifname[16] = "";
    const std::string_view model = platform::fixed_view(mqtt_device_model);
    if (model == "RT2200AC-H" || model == "RT3300AXT-H") platform::fixed_copy(ifname, "pon");
    else if (zkuci_get("network", "@device[5]", "ifname", ifname, sizeof ifname) != 0) ifname[0] = '\0';
    if (!ifname[0]) {
        write_cache(kWanCache, RateOrder::tx_first, RateSample{});
        out = {0, 0};
        return;
    }
    const RateSample s = sample(kWanCache, RateOrder::tx_first, {ifname});
    out = {s.tx_rate, s.rx_rate};
}

void sample_wlan_rates(WlanRates &out)
{
    const RateSample a = sample_wlan_band_rate(kBand24);
    const RateSample b = sample_wlan_band_rate(kBand5);
    out = {a.rx_rate, a.tx_rate, b.rx_rate, b.tx_rate};
}

}  // namespace hc
