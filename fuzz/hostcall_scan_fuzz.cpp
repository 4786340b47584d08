// hostcall's readers of outside text: the WAN service's answers (the IPTV
// connection, its settings, the VLAN check's lines), /proc files, the rate
// cache records, UCI option texts. Each keeps what it reads within bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hostcall/core/features.h"
#include "hostcall/core/iptv.h"
#include "hostcall/core/rates.h"
#include "hostcall/core/stats.h"
#include "hostcall/core/values.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string_view v(text);

    const int id = hc::iptv_wan_id(v);
    check(id >= -1);
    if (id >= 0) check(v.find("\"isIptvWan\": 1") != std::string_view::npos);

    hc::IptvInfo info{};
    hc::iptv_settings(v, info);
    check(info.vlan_mode == 0 || info.vlan_mode == 1);
    check(info.lan_port >= 0 && info.lan_port <= 15);

    unsigned vid = 0;
    if (size >= 4) std::memcpy(&vid, data, 4);
    if (hc::vid_line_matches(v, vid)) check(v.find("\"vid\": " + std::to_string(vid)) != std::string_view::npos);
    if (hc::vid_line_matches(v, vid % 4096)) check(v.find("\"vid\":") != std::string_view::npos);

    hc::CpuSample a{}, b{};
    if (hc::parse_cpu_line(v, a) && hc::parse_cpu_line(v.substr(v.find('\n') + 1), b)) {
        const float usage = hc::cpu_usage_between(a, b);
        check(usage >= 0.0f && usage <= 100.0f);
    }
    unsigned long kb = 0;
    if (hc::parse_mem_available(v, kb)) {
        const float usage = hc::memory_usage_of(kb);
        check(usage >= 0.0f && usage <= 100.0f);
    }
    long seconds = 0;
    if (hc::parse_uptime(v, seconds)) check(seconds >= 0);

    if (size >= hc::kRateCacheSize) {
        hc::RateSample s{};
        check(hc::decode_rate_cache({data, hc::kRateCacheSize}, hc::RateOrder::rx_first, s));
        uint8_t again[hc::kRateCacheSize];
        hc::encode_rate_cache(s, hc::RateOrder::rx_first, again);
        check(std::memcmp(again, data, sizeof again) == 0);
        const int64_t now = static_cast<int64_t>(kb);
        const hc::RateSample n = hc::next_rate_sample(s, now, s.tx_bytes + seconds, s.rx_bytes / 2);
        if (s.time <= 0 || now <= s.time) check(n.tx_rate == 0 && n.rx_rate == 0);
        check(n.rx_rate == 0 || s.rx_bytes / 2 >= s.rx_bytes);
    }

    // Three option texts, split at NULs.
    const std::size_t z1 = v.find('\0'), z2 = z1 == std::string_view::npos ? z1 : v.find('\0', z1 + 1);
    const std::string ifname(v.substr(0, z1));
    const std::string detected(z1 == std::string_view::npos ? "" : v.substr(z1 + 1, z2 - z1 - 1));
    const std::string cfg(z2 == std::string_view::npos ? "" : v.substr(z2 + 1));
    check(hc::wan_port_from(ifname.c_str(), detected.c_str(), cfg.c_str()) >= 0);
    check(hc::rpfilter_value(ifname.c_str()) <= 2);
    int n = 0;
    if (!hc::leading_number(v, n)) check(n == 0);
    return 0;
}
