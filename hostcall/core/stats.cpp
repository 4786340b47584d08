#include "hostcall/core/stats.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "hostcall/core/clock.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/values.h"
#include "hostcall/include/hostcall.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

// The memory the status pages measure against, in kB, and what they show
// when /proc/meminfo cannot be read.
constexpr unsigned long kMemoryKb = 36864;
constexpr unsigned long kDefaultFreeKb = 10240;
constexpr float kDefaultUsage = 10.0f;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads the "cpu" line of /proc/stat; false (said on standard output) when
// it cannot be read.
bool get_stat_data(CpuSample &out)
{
    char text[512];
    long n = read_file("/proc/stat", text, sizeof text - 1);
    if (n < 0) {
        std::printf("%s: getCpuTotal Failed to open file\n", __func__);
        return false;
    }
    text[n] = '\0';
    std::string_view all(text, static_cast<std::size_t>(n));
    if (!parse_cpu_line(all.substr(0, all.find('\n')), out)) {
        std::printf("fscanf failed: %s %d\n", __func__, __LINE__);
        return false;
    }
    return true;
}

}  // namespace

bool parse_cpu_line(std::string_view line, CpuSample &out)
{
    if (!line.starts_with("cpu") || line.size() < 4 || !is_blank(line[3])) return false;
    std::size_t pos = 3;
    uint64_t total = 0, idle = 0;
    for (int i = 0; i < 8; ++i) {
        uint64_t v = 0;
        if (!read_unsigned(line, pos, v)) return false;
        total += v;
        if (i == 3) idle = v;
    }
    out = {total, idle};
    return true;
}

float cpu_usage_between(const CpuSample &a, const CpuSample &b)
{
    const uint64_t total = b.total > a.total ? b.total - a.total : 0;
    const uint64_t idle = b.idle > a.idle ? b.idle - a.idle : 0;
    const uint64_t busy = total > idle ? total - idle : 0;
    if (busy == 0 || total == 0) return 1.0f;
    // busy <= total, so neither form exceeds 100; the second only for
    // counters too large to multiply.
    return static_cast<float>(busy <= UINT64_MAX / 100 ? busy * 100 / total : busy / (total / 100));
}

bool parse_mem_available(std::string_view meminfo, unsigned long &kb)
{
    for (std::size_t pos = 0; pos < meminfo.size();) {
        std::size_t nl = meminfo.find('\n', pos);
        std::string_view line = meminfo.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? meminfo.size() : nl + 1;
        if (!line.starts_with("MemAvailable:")) continue;
        std::size_t at = sizeof "MemAvailable:" - 1;
        uint64_t v = 0;
        if (!read_unsigned(line, at, v)) return false;
        kb = v > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(v);
        return true;
    }
    return false;
}

float memory_usage_of(unsigned long available_kb)
{
    // More available than the pages count with: nothing is in use.
    if (available_kb >= kMemoryKb) return 0.0f;
    return static_cast<float>((kMemoryKb - available_kb) * 100 / kMemoryKb);
}

bool parse_uptime(std::string_view text, long &seconds)
{
    std::size_t pos = 0;
    uint64_t v = 0;
    if (!read_unsigned(text, pos, v)) return false;
    seconds = v > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(v);
    return true;
}

void read_sys_info(SysInfo &info)
{
    info.cpu_usage = get_cpu_usage();
    unsigned long available = 0;
    get_memory_info(&available, &info.memory_usage);
    info.memory_free = available > INT_MAX ? INT_MAX : static_cast<int>(available);
    info.uptime = get_uptime();
}

int wan_port_from(const char *ifname, const char *detected_linkid, const char *cfg_linkid)
{
    int n = 0;
    if (ifname && std::strncmp(ifname, "eth", 3) == 0 && ifname[3] >= '0' && ifname[3] <= '9' &&
        leading_number(ifname + 3, n) && n < 4)
        return n + 1;
    if (detected_linkid && (n = leading_int(detected_linkid)) > 0) return n;
    n = cfg_linkid ? leading_int(cfg_linkid) : 0;
    return n > 0 ? n : 0;
}

int get_wan_port_number()
{
    char ifname[16], detected[32], cfg[32];
    const bool has_if = zkuci_get("network", "@device[5]", "ifname", ifname, sizeof ifname) == 0;
    const bool has_detected = zkuci_get("auto_wan", "auto_wan", "detected_linkid", detected, sizeof detected) == 0;
    const bool has_cfg = zkuci_get("auto_wan", "auto_wan", "cfg_linkid", cfg, sizeof cfg) == 0;
    return wan_port_from(has_if ? ifname : nullptr, has_detected ? detected : nullptr, has_cfg ? cfg : nullptr);
}

}  // namespace hc

float get_cpu_usage(void)
{
    hc::CpuSample a, b;
    if (!hc::get_stat_data(a)) return 0.0f;
    hc::sleep_seconds(1);
    if (!hc::get_stat_data(b)) return 0.0f;
    return hc::cpu_usage_between(a, b);
}

int get_memory_info(unsigned long *available, float *usage)
{
    if (!available || !usage) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char text[2048];
    long n = hc::read_file("/proc/meminfo", text, sizeof text);
    unsigned long kb = 0;
    if (n < 0 || !hc::parse_mem_available(std::string_view(text, static_cast<std::size_t>(n)), kb)) {
        *available = hc::kDefaultFreeKb;
        *usage = hc::kDefaultUsage;
        return -1;
    }
    *available = kb;
    *usage = hc::memory_usage_of(kb);
    return 0;
}

int get_uptime(void)
{
    char text[64];
    long n = hc::read_file("/proc/uptime", text, sizeof text);
    if (n < 0) return 0;
    long seconds = 0;
    if (!hc::parse_uptime(std::string_view(text, static_cast<std::size_t>(n)), seconds)) {
        std::fputs("get uptime failed\r", stdout);
        return -1;
    }
    return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}
