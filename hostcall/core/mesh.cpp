#include "hostcall/core/mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostcall/core/files.h"
#include "hostcall/core/identity.h"
#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/core/mesh_scan.h"
#include "hostcall/core/values.h"
#include "platform/fixed_text.h"
#include "platform/ubus_call.h"

namespace hc {

int read_topology(platform::Buffer &out)
{
    return platform::ubus_call("em.topology_show", "get", nullptr, &out) < 0 || !out.ok() ? -1 : 0;
}

bool is_mesh_member(const char *mac_text)
{
    uint8_t mac[6];
    if (!mac_text || !parse_mac_text(mac_text, mac)) return false;
    platform::Buffer topo;
    if (read_topology(topo) != 0) {
        std::perror("popen failed");
        HC_ERR("Failed to get topology_show info\r\n");
        return false;
    }
    return topology_has_mac(topo.view(), mac);
}

int mesh_role()
{
    if (uci_number("easymesh", "easymesh_default", "mesh_switch", 4, 0) == 0) return 0;
    return uci_number("easymesh", "easymesh_default", "mesh_mode", 8, 0) + 1;
}

bool mesh_link_up()
{
    char line[64];
    if (!read_first_line("/tmp/mesh_status", line, sizeof line)) return false;
    // The monitor writes "connected" or "disconnect"; neither form of the
    // latter counts as up.
    return std::strstr(line, "connected") && !std::strstr(line, "disconnect");
}

namespace {

// This router alone, under its own MAC.
void own_entry(router_device_info *list, int &count)
{
    std::memset(&list[0], 0, sizeof list[0]);
    char mac[18];
    device_mac(mac);
    str_to_upper(mac);
    platform::fixed_copy(list[0].device_mac, sizeof list[0].device_mac, mac);
    count = 1;
}

}  // namespace

int router_list(router_device_info *list, int &count)
{
    if (mesh_role() == 0) {
        own_entry(list, count);
        return 0;
    }
    platform::Buffer topo;
    if (read_topology(topo) != 0) {
        HC_ERR_IN("platform_get_router_info", "Failed to get topology_show info\r\n");
        own_entry(list, count);
        return -1;
    }
    constexpr int kMaxRouters = 8;
    char macs[kMaxRouters][32];
    const int n = topology_routers(topo.view(), macs, kMaxRouters);
    std::printf("=====>count: %d\n", n);

    platform::Buffer leases;
    if (platform::ubus_call("luci-rpc", "getDHCPLeases", "{}", &leases) < 0) {
        HC_ERR_IN("platform_get_router_info", "Failed to get DHCP leases info\r\n");
    } else if (!leases.ok()) {
        HC_ERR_IN("platform_get_router_info", "Out of memory for the DHCP leases\r\n");
        own_entry(list, count);
        return -1;
    } else if (!has_dhcp_leases(leases.view())) {
        HC_ERR_IN("parse_dhcp_leases_json", "dhcp_leases not found in JSON\r\n");
    }

    if (n == 0) {
        own_entry(list, count);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        router_device_info &r = list[i];
        std::memset(&r, 0, sizeof r);
        platform::fixed_copy(r.device_mac, sizeof r.device_mac, macs[i]);
        char strip[32];
        platform::fixed_copy(strip, macs[i]);
        mac_str_strip_separater(strip);
        std::printf("=====>mac_strip: %s\n", strip);
        uint8_t mac[6];
        char ip[32] = "";
        if (parse_mac_text(strip, mac)) lease_address(leases.view(), mac, ip, sizeof ip);
        platform::fixed_copy(r.device_ip, sizeof r.device_ip, ip);
        std::printf("=====>router_devices_list[%d].device_ip: %s\n", i, ip);
    }
    count = n;
    return 0;
}

int mac_by_address(const char *ip, char (&out)[18])
{
    // The clients' MACs and their addresses come from two answers of the
    // terminal manager, as they always have.
    platform::Buffer text[2];
    for (platform::Buffer &t : text)
        if (platform::ubus_call("tmgr", "all", nullptr, &t) < 0 || !t.ok()) {
            HC_ERR_IN("platform_get_device_mac_by_ipaddr", "Execute popen failed for: ubus call tmgr all\r\n");
            return -1;
        }
    const TmgrLookup r = tmgr_mac_for_address(text[0].view(), text[1].view(), ip);
    static const char *const kFunc = "platform_get_device_mac_by_ipaddr";
    if (r.macs == 0) {
        HC_ERR_IN(kFunc, "No MAC addresses found\r\n");
        return -1;
    }
    if (r.addresses == 0) {
        HC_ERR_IN(kFunc, "No IP addresses found\r\n");
        return -1;
    }
    if (r.macs != r.addresses) {
        HC_ERR_IN(kFunc, "MAC/IP count mismatch (%d vs %d)\r\n", r.macs, r.addresses);
        return -1;
    }
    if (!r.found) {
        HC_ERR_IN(kFunc, "IP %s not found\r\n", ip);
        return -1;
    }
    std::memcpy(out, r.mac, sizeof out);
    return 0;
}

bool wlan_initialised()
{
    char line[64];
    return read_first_line("/proc/uptime", line, sizeof line) && std::strtod(line, nullptr) > 120.0;
}

}  // namespace hc
