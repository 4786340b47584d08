// The firewall and smart QoS settings as the management pages show them,
// read back from the UCI options the settings functions write, and the
// self-diagnosis of the Ethernet ports.
#pragma once

#include <cstdint>

namespace hc {

struct FirewallInfo {
    int level;  // 1 "hight", 0 normal
    int prevent_dos;
    int smart_prevent;  // not stored anywhere: always 0
    unsigned char drop_invalid;
    unsigned char send_icmp_redirects;
    unsigned char rfc1918_filter;
    unsigned char dns_anti_fraud;
    unsigned reverse_path_filter;  // 0 none, 1 loose, 2 strict
};
// "loose" or "1" is 1, "strict" or "2" is 2, anything else (null: missing)
// 0. Pure.
unsigned rpfilter_value(const char *text);
// Reads the options, each missing one as its default, and reports the
// result to the system log.
void read_firewall_info(FirewallInfo &info);

// The low byte of smart_qos.smart_qos.enable, 0 when missing.
int read_ai_qos();

// Ports the self-diagnosis reports at most.
constexpr int kMaxDiagPorts = 16;
// The number of Ethernet ports (hi_cfm's board.ge_num + board.fe_num),
// clamped to 0..kMaxDiagPorts.
int ethernet_port_count();
// Speed of eth0, eth1, ... up to count ports: the speed (Mb/s) in sysfs when
// the port has carrier, else 0 (also when unknown). Returns the count used.
int read_port_speeds(uint32_t (&speeds)[kMaxDiagPorts]);

}  // namespace hc
