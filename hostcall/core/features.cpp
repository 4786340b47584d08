#include "hostcall/core/features.h"

#include <cstdio>
#include <cstring>

#include "hostcall/core/command.h"
#include "hostcall/core/files.h"
#include "hostcall/core/values.h"
#include "platform/syslog_line.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

// A "%d" file of /sys/class/net/<port>/ (carrier, speed); 0 when it cannot
// be read or holds no number.
int read_port_value(int port, const char *name)
{
    char path[64], line[32];
    std::snprintf(path, sizeof path, "/sys/class/net/eth%d/%s", port, name);
    return read_first_line(path, line, sizeof line) ? leading_int(line) : 0;
}

}  // namespace

unsigned rpfilter_value(const char *text)
{
    if (!text) return 0;
    if (!std::strcmp(text, "loose") || !std::strcmp(text, "1")) return 1;
    if (!std::strcmp(text, "strict") || !std::strcmp(text, "2")) return 2;
    return 0;
}

void read_firewall_info(FirewallInfo &info)
{
    info.level = uci_number("firewall", "@defaults[0]", "firewall_level", 64, 0) == 1 ? 1 : 0;
    info.prevent_dos = uci_number("firewall", "@defaults[0]", "synflood_protect", 16, 0);
    info.smart_prevent = 0;
    info.drop_invalid = static_cast<unsigned char>(uci_number("firewall", "@defaults[0]", "drop_invalid", 16, 0));
    info.send_icmp_redirects = static_cast<unsigned char>(uci_number("network", "@device[0]", "sendredirects", 16, 1));
    info.rfc1918_filter = static_cast<unsigned char>(uci_number("uhttpd", "main", "rfc1918_filter", 16, 1));
    info.dns_anti_fraud = static_cast<unsigned char>(uci_number("dhcp", "@dnsmasq[0]", "rebind_protection", 16, 1));
    char rp[16];
    info.reverse_path_filter =
        rpfilter_value(zkuci_get("network", "@device[0]", "rpfilter", rp, sizeof rp) == 0 ? rp : nullptr);
    platform::syslog_line(
        LOG_INFO,
        "zkt_fw: get info level=%u prevent_dos=%u smart_prevent=%d drop_invalid=%u send_icmp_redirects=%u "
        "rfc1918_filter=%u dns_anti_fraud=%u reverse_path_filter=%u",
        static_cast<unsigned>(info.level), static_cast<unsigned>(info.prevent_dos), info.smart_prevent,
        info.drop_invalid, info.send_icmp_redirects, info.rfc1918_filter, info.dns_anti_fraud,
        info.reverse_path_filter);
}

int read_ai_qos() { return uci_number("smart_qos", "smart_qos", "enable", 4, 0) & 0xff; }

int ethernet_port_count()
{
    const long n = static_cast<long>(read_command_int({"hi_cfm", "get", "board.ge_num"})) +
                   read_command_int({"hi_cfm", "get", "board.fe_num"});
    return n < 0 ? 0 : n > kMaxDiagPorts ? kMaxDiagPorts : static_cast<int>(n);
}

int read_port_speeds(uint32_t (&speeds)[kMaxDiagPorts])
{
    const int count = ethernet_port_count();
    for (int i = 0; i < count; ++i) {
        // The kernel reports -1 for a speed it does not know.
        const int speed = read_port_value(i, "carrier") == 1 ? read_port_value(i, "speed") : 0;
        speeds[i] = speed > 0 ? static_cast<uint32_t>(speed) : 0;
    }
    return count;
}

}  // namespace hc
