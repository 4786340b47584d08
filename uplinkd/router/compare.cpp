// Change detection: whether a translated copy differs from the router's
// record in what the provisioning can set, so that only a change is written.
#include <cstring>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using namespace router_convert;

namespace {

bool mode_rule_differs(const lldp_wlan_radio &n, const lldp_wlan_radio &r)
{
    uint8_t rm = r.mode;
    if (r.band == LLDP_BAND_24G && rm == 13) rm = 14;
    else if (r.band != LLDP_BAND_24G && rm == 11) rm = 12;

    if (n.band == LLDP_BAND_24G) {
        if (n.mode <= 4 || n.mode == 14 || n.mode == 15) return rm != n.mode;
        if (n.mode == 13) {
            if (r.band == LLDP_BAND_24G && r.mode == 13) return false;
            if (r.band != LLDP_BAND_24G && r.mode == 11) return true;
            return r.mode != 14;
        }
        return false;
    }
    if (n.mode >= 5 && n.mode <= 12) {
        if (n.mode != 11) return rm != n.mode;
        if (r.band == LLDP_BAND_24G && r.mode == 13) return true;
        if (r.band != LLDP_BAND_24G && r.mode == 11) return false;
        return r.mode != 12;
    }
    return false;
}

bool radio_differs(const lldp_wlan_radio &n, const lldp_wlan_radio &r)
{
    if (n.country <= 141 && n.country != r.country) return true;
    // Widths compare by what they set on the band: codes 1 and 3 are both
    // 40 MHz and the router reads back 1, so a literal comparison would
    // rewrite and reload Wi-Fi on every identical delivery.
    if (n.radio_enable != r.radio_enable || n.channel != r.channel || n.tx_power != r.tx_power ||
        router_wlan_width_mhz(n.chan_width, n.band) != router_wlan_width_mhz(r.chan_width, n.band))
        return true;
    if (mode_rule_differs(n, r)) return true;
    return n.band == LLDP_BAND_5G && n.mesh_enable != r.mesh_enable;
}

uint32_t rekey_or_default(uint32_t v) { return v ? v : LLDP_DEFAULT_REKEY_INTERVAL; }

bool ssid_differs(const lldp_wlan_ssid &n, const lldp_wlan_ssid &r)
{
    if (std::memcmp(n.ssid, r.ssid, sizeof n.ssid) != 0) return true;
    if (n.ssid_enable != r.ssid_enable || n.hidden != r.hidden) return true;
    switch (n.auth_mode) {
    case 1:
        if (r.auth_mode != 1) return true;
        return (n.encryption == 0 || n.encryption == 1) && n.encryption != r.encryption;
    case 4:
    case 6:
    case 9:
    case 10:
    case 11:
        if (r.auth_mode != n.auth_mode) return true;
        if ((n.encryption >= 3 && n.encryption <= 5) && n.encryption != r.encryption) return true;
        if (std::memcmp(n.key, r.key, sizeof n.key) != 0) return true;
        if (router_wifi_rekey_apply_enabled())
            return rekey_or_default(n.rekey_interval) != rekey_or_default(r.rekey_interval);
        return false;
    default: return false;
    }
}

}  // namespace

int router_wan_bytes_diff(const void *a, const void *b, std::size_t len)
{
    if (a == nullptr || b == nullptr) return 0;
    return std::memcmp(a, b, len) != 0 ? 1 : 0;
}

int router_wan_ipv6_dns_diff(const lldp_wan_config *n, const lldp_wan_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->dns_manual != r->dns_manual) return 1;
    if (n->dns_manual == 0) return 0;
    return router_wan_bytes_diff(n->ipv6_dns1, r->ipv6_dns1, 16) ||
           router_wan_bytes_diff(n->ipv6_dns2, r->ipv6_dns2, 16);
}

int router_wan_config_status_diff(const lldp_wan_config *n, const lldp_wan_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->valid != r->valid || n->ip_mode != r->ip_mode || n->ip_protocol != r->ip_protocol ||
        n->vlan_id != r->vlan_id || n->priority != r->priority)
        return 1;
    if (n->ip_protocol != 1 && n->nat_enable != r->nat_enable) return 1;

    auto effective_mtu = [](const lldp_wan_config *c) -> unsigned {
        if (c->mtu != 0) return c->mtu;
        return c->ip_mode == 2 ? 1492 : 1500;
    };
    if (effective_mtu(n) != effective_mtu(r)) return 1;
    if (n->ipv4_addr != r->ipv4_addr || n->ipv4_mask != r->ipv4_mask || n->ipv4_gateway != r->ipv4_gateway) return 1;

    if (n->ip_mode == 2) {
        if (router_wan_bytes_diff(n->ppp_username, r->ppp_username, 32) ||
            router_wan_bytes_diff(n->ppp_password, r->ppp_password, 32) ||
            router_wan_bytes_diff(n->ppp_service_name, r->ppp_service_name, 32))
            return 1;
        if (n->pppoe_dial_pattern != r->pppoe_dial_pattern) return 1;
    }
    if (n->ip_protocol != 1) {
        if (n->dns_manual != r->dns_manual) return 1;
        if (n->dns_manual && (n->ipv4_dns1 != r->ipv4_dns1 || n->ipv4_dns2 != r->ipv4_dns2)) return 1;
    }
    if (n->ip_protocol == 0) return 0;

    if (n->ipv6_addr_mode != r->ipv6_addr_mode || n->dhcpv6_req_addr != r->dhcpv6_req_addr ||
        n->dhcpv6_req_prefix != r->dhcpv6_req_prefix)
        return 1;
    bool n_addr = any_set(n->ipv6_addr, 16), r_addr = any_set(r->ipv6_addr, 16);
    if (n_addr != r_addr) return 1;
    if (n_addr) {
        if (router_wan_bytes_diff(n->ipv6_addr, r->ipv6_addr, 16) || n->ipv6_prefix_len != r->ipv6_prefix_len ||
            router_wan_bytes_diff(n->ipv6_gateway, r->ipv6_gateway, 16))
            return 1;
    } else if (any_set(n->ipv6_gateway, 16) != any_set(r->ipv6_gateway, 16)) {
        return 1;
    }
    if (router_wan_ipv6_dns_diff(n, r)) return 1;

    if (n->dslite_enable != r->dslite_enable || n->dslite_aftr_mode != r->dslite_aftr_mode ||
        n->dslite_addr_type != r->dslite_addr_type)
        return 1;
    if (n->dslite_enable)
        return router_wan_bytes_diff(n->dslite_aftr, r->dslite_aftr, n->dslite_addr_type == 0 ? 16 : 128);
    return 0;
}

int router_wlan_config_status_diff(const lldp_wlan_config *n, const lldp_wlan_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->radio.radio_valid && radio_differs(n->radio, r->radio)) return 1;
    if (!n->ssid[0].ssid_valid) return 0;
    return ssid_differs(n->ssid[0], r->ssid[0]) ? 1 : 0;
}

int router_tr069_config_status_diff(const lldp_tr069_config *n, const lldp_tr069_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->cwmp_enable != r->cwmp_enable || n->inform_enable != r->inform_enable ||
        n->inform_interval != r->inform_interval || n->certificate_enable != r->certificate_enable ||
        n->conn_req_port != r->conn_req_port)
        return 1;
    return router_wan_bytes_diff(n->project_id, r->project_id, sizeof n->project_id) ||
           router_wan_bytes_diff(n->acs_url, r->acs_url, sizeof n->acs_url) ||
           router_wan_bytes_diff(n->acs_username, r->acs_username, 64) ||
           router_wan_bytes_diff(n->acs_password, r->acs_password, 64) ||
           router_wan_bytes_diff(n->conn_req_username, r->conn_req_username, 64) ||
           router_wan_bytes_diff(n->conn_req_password, r->conn_req_password, 64);
}

int router_stun_config_status_diff(const lldp_stun_config *n, const lldp_stun_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->stun_enable != r->stun_enable || n->server_port != r->server_port) return 1;
    return router_wan_bytes_diff(n->server_addr, r->server_addr, 128) ||
           router_wan_bytes_diff(n->username, r->username, 64) || router_wan_bytes_diff(n->password, r->password, 64);
}

int router_mqtt_config_status_diff(const lldp_mqtt_config *n, const lldp_mqtt_config *r)
{
    if (n == nullptr || r == nullptr) return 0;
    if (n->enable != r->enable) return 1;
    return router_wan_bytes_diff(n->server_addr, r->server_addr, 64) ||
           router_wan_bytes_diff(n->username, r->username, 64) || router_wan_bytes_diff(n->password, r->password, 64) ||
           router_wan_bytes_diff(n->project_id, r->project_id, 20);
}
