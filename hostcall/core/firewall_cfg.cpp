#include "hostcall/core/firewall_cfg.h"

#include <cstring>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/command.h"
#include "hostcall/core/log.h"
#include "platform/syslog_line.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kDefaults = "@defaults[0]";
constexpr const char *kDevice = "@device[0]";

// The rules a high level closes on the WAN side.
constexpr const char *kWanRules[] = {"wan_telnet", "wan_ssh", "wan_http", "wan_ping", "wan_https"};

struct FlagOption {
    FirewallArg arg;
    const char *package;
    const char *section;
    const char *option;
};
constexpr FlagOption kFlags[] = {
    {kFwDropInvalid, "firewall", kDefaults, "drop_invalid"},
    {kFwSendIcmpRedirects, "network", kDevice, "sendredirects"},
    {kFwRfc1918Filter, "uhttpd", "main", "rfc1918_filter"},
    {kFwDnsAntiFraud, "dhcp", "@dnsmasq[0]", "rebind_protection"},
};

// The packages the settings live in, committed before a local reload.
constexpr const char *kPackages[] = {"firewall", "network", "uhttpd", "dhcp"};

// A flag is on when its text holds a "1" anywhere.
const char *flag_value(const char *text) { return std::strchr(text, '1') ? "1" : "0"; }

const char *or_null(const char *text) { return text ? text : "NULL"; }

// What the reload command does, step by step, without a shell.
void reload_locally()
{
    for (const char *pkg : kPackages) run_command({"uci", "commit", pkg}, true);
    run_command({"reload_config"});
    run_command({"/etc/init.d/firewall", "reload"});
    run_command({"/etc/init.d/uhttpd", "reload"});
    run_command({"/etc/init.d/dnsmasq", "restart"});
}

}  // namespace

void set_firewall_cfg(const char *const a[kFwArgCount])
{
    platform::syslog_line(
        LOG_INFO,
        "zkt_fw: set cfg start level=%s prevent_dos=%s smart_prevent=%s drop_invalid=%s send_icmp_redirects=%s "
        "rfc1918_filter=%s dns_anti_fraud=%s reverse_path_filter=%s",
        or_null(a[kFwLevel]), or_null(a[kFwPreventDos]), or_null(a[kFwSmartPrevent]), or_null(a[kFwDropInvalid]),
        or_null(a[kFwSendIcmpRedirects]), or_null(a[kFwRfc1918Filter]), or_null(a[kFwDnsAntiFraud]),
        or_null(a[kFwReversePathFilter]));

    if (const char *level = a[kFwLevel]) {
        if (std::strstr(level, "hight")) {
            for (const char *rule : kWanRules) zkuci_set("firewall", rule, "target", "DROP");
            zkuci_set("firewall", kDefaults, "firewall_level", "1");
            platform::syslog_line(LOG_INFO, "zkt_fw: set firewall level=hight");
        } else {
            zkuci_delete("firewall", kDefaults, "firewall_level");
            platform::syslog_line(LOG_INFO, "zkt_fw: set firewall level=default");
        }
    }

    if (const char *dos = a[kFwPreventDos]) {
        const char *v = flag_value(dos);
        zkuci_set("firewall", kDefaults, "synflood_protect", v);
        platform::syslog_line(LOG_INFO, "zkt_fw: set firewall.@defaults[0].synflood_protect=%s", v);
    }

    for (const FlagOption &f : kFlags) {
        const char *text = a[f.arg];
        if (!text) {
            platform::syslog_line(LOG_INFO, "zkt_fw: skip set %s.%s.%s because value is NULL", f.package, f.section,
                                  f.option);
            continue;
        }
        const char *v = flag_value(text);
        zkuci_set(f.package, f.section, f.option, v);
        platform::syslog_line(LOG_INFO, "zkt_fw: set %s.%s.%s=%s", f.package, f.section, f.option, v);
    }

    if (const char *rp = a[kFwReversePathFilter]) {
        const char *v = std::strchr(rp, '1') ? "loose" : std::strchr(rp, '2') ? "strict" : "none";
        zkuci_set("network", kDevice, "rpfilter", v);
        platform::syslog_line(LOG_INFO, "zkt_fw: set network.@device[0].rpfilter=%s", v);
    } else {
        platform::syslog_line(LOG_INFO, "zkt_fw: skip set network.@device[0].rpfilter because value is NULL");
    }

    platform::syslog_line(LOG_INFO, "zkt_fw: send reload command: %s", kFirewallReload);
    if (agent::send_firewall_reload(kFirewallReload) == agent::kOk) {
        platform::syslog_line(LOG_INFO, "zkt_fw: reload command sent");
    } else {
        HC_ERR("Error: Failed to send firewall reload command to MQTT process\n");
        platform::syslog_line(LOG_ERR, "zkt_fw: send reload command failed, execute locally");
        reload_locally();
    }
    platform::syslog_line(LOG_INFO, "zkt_fw: set cfg done");
}

}  // namespace hc
