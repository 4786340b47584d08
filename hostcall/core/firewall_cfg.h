// The firewall page's settings: UCI options of the firewall, network, web
// server and DNS packages, then a reload of the services concerned, by the
// cloud agent when it is there, else here. Every step is reported to syslog
// with the prefix "zkt_fw: ".
#pragma once

namespace hc {

// set_firewall_cfg's arguments in order; null leaves a setting as it is.
enum FirewallArg {
    kFwLevel,
    kFwPreventDos,
    kFwSmartPrevent,
    kFwDropInvalid,
    kFwSendIcmpRedirects,
    kFwRfc1918Filter,
    kFwDnsAntiFraud,
    kFwReversePathFilter,
    kFwArgCount
};

// What the agent is asked to run after a change (type 83).
constexpr const char *kFirewallReload =
    "reload_config;/etc/init.d/firewall reload;/etc/init.d/uhttpd reload;/etc/init.d/dnsmasq restart";

void set_firewall_cfg(const char *const args[kFwArgCount]);

}  // namespace hc
