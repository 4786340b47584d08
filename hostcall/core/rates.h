// WAN and wireless throughput from the kernel's interface byte counters.
// Each call compares the counters with the previous sample, kept in a
// 32-byte cache file under /tmp so that separate script runs share it and
// calls within the same second do not resample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace hc {

// One sample. Rates are in KiB per second; time 0 means "no sample".
struct RateSample {
    int64_t time;  // wall-clock seconds
    uint64_t tx_bytes;
    uint64_t rx_bytes;
    uint32_t tx_rate;
    uint32_t rx_rate;
};

// The cache record, little-endian: time (i64) at 0, transmitted bytes (u64)
// at 8, received bytes (u64) at 16, then two u32 rates at 24 and 28 in the
// file's order: the WAN file keeps transmit first, the wireless files
// receive first.
enum class RateOrder { tx_first, rx_first };
constexpr std::size_t kRateCacheSize = 32;
void encode_rate_cache(const RateSample &s, RateOrder order, uint8_t (&out)[kRateCacheSize]);
// False (out zeroed) unless exactly 32 bytes are given.
bool decode_rate_cache(std::span<const uint8_t> in, RateOrder order, RateSample &out);

// Whether a cached sample still answers at `now`: taken this second or the
// one before.
bool rate_cache_fresh(const RateSample &cached, int64_t now);
// The sample at `now` with these counters, its rates taken over the time
// since prev: both 0 when prev holds no sample, was taken this second or
// lies ahead of now (a clock set back); a counter lower than prev's (reset
// or wrap) gives 0 for its direction. Pure.
RateSample next_rate_sample(const RateSample &prev, int64_t now, uint64_t tx_bytes, uint64_t rx_bytes);

struct WanRates {
    uint32_t tx;
    uint32_t rx;
};
// The WAN interface's rates through /tmp/wan_rate_cache.
void sample_wan_rates(WanRates &out);

struct WlanRates {
    uint32_t rx_24g, tx_24g, rx_5g, tx_5g;
};
// Both bands' rates through /tmp/wlan_rate_cache_24g and _5g; a disabled
// band reads 0 and 0.
void sample_wlan_rates(WlanRates &out);

}  // namespace hc
