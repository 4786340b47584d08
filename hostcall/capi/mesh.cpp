// Router list, mesh role and address lookups for the cloud agent.
#include <cstring>

#include "hostcall/core/log.h"
#include "hostcall/core/mesh.h"
#include "hostcall/include/hostcall.h"

extern "C" {

int judge_whether_is_slave_dev(const char *mac) { return hc::is_mesh_member(mac) ? 1 : 0; }

int device_get_mesh_role(void) { return hc::mesh_role(); }

int platform_get_udp_role(int *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    *out = hc::mesh_role() == 1 ? 0 : 1;
    return 0;
}

int platform_judge_whether_respone_discover_packet(void) { return hc::mesh_role() != 2 ? 1 : 0; }

int platform_get_mesh_status_detail(void) { return hc::mesh_role() == 2 ? 5 : 4; }

int platform_judge_slaveDev_is_meshed(void) { return hc::mesh_link_up() ? 1 : 0; }

int platform_get_router_info(router_device_info *list, int *count)
{
    if (!list || !count) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::router_list(list, *count);
}

int platform_get_device_mac_by_ipaddr(const char *ip, char *out)
{
    if (!ip || !out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char mac[18] = "";
    if (hc::mac_by_address(ip, mac) != 0) return -1;
    std::memcpy(out, mac, sizeof mac);
    return 0;
}

int platform_get_wlan_init_status(int *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\n");
        return -1;
    }
    *out = hc::wlan_initialised() ? 1 : 0;
    return 0;
}

int platform_get_gw_ip(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    get_default_gateway(out);
    return 0;
}

int platform_get_br_name(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    std::memcpy(out, "br-lan", sizeof "br-lan");
    return 0;
}

}  // extern "C"
