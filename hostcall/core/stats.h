// System statistics for the status pages: CPU load from two /proc/stat
// samples, available memory, uptime, and the number of the WAN port. The
// exported getters (get_cpu_usage, get_memory_info, get_uptime) live in
// stats.cpp under those names; the scanners here are pure, for tests and the
// fuzzer.
#pragma once

#include <cstdint>
#include <string_view>

namespace hc {

// The "cpu" line of /proc/stat: the sum of its first eight counters and the
// fourth (idle).
struct CpuSample {
    uint64_t total;
    uint64_t idle;
};
// The first line of /proc/stat as "cpu %u %u %u %u %u %u %u %u". False when
// it is not such a line.
bool parse_cpu_line(std::string_view line, CpuSample &out);
// Percent busy between two samples, in whole numbers: 1.0 when nothing
// counted as busy or no time passed; counters that went back count as 0.
float cpu_usage_between(const CpuSample &a, const CpuSample &b);

// The MemAvailable value (kB) of /proc/meminfo. False when there is no such
// line with a number.
bool parse_mem_available(std::string_view meminfo, unsigned long &kb);
// Whole percent of the 36 MB the status pages count as the device's memory
// that is in use; 0.0 when more than that is available.
float memory_usage_of(unsigned long available_kb);

// The whole seconds at the start of /proc/uptime. False when there are none.
bool parse_uptime(std::string_view text, long &seconds);

// What get_sys_info shows.
struct SysInfo {
    float cpu_usage;
    float memory_usage;
    int memory_free;
    int uptime;
};
// Fills info; waits one second between the CPU samples. Always succeeds:
// each value falls back as its getter does.
void read_sys_info(SysInfo &info);

// The WAN port rules over the options' texts (null: option missing): an
// ifname "eth<n>" with n below 4 gives n + 1; else a detected link id above
// 0; else the configured link id, 0 when missing or negative. Pure.
int wan_port_from(const char *ifname, const char *detected_linkid, const char *cfg_linkid);
// The same from UCI (network.@device[5].ifname, auto_wan.auto_wan.*).
int get_wan_port_number();

}  // namespace hc
