// Translation of the OMCI and OAM WAN views onto the WAN record: which entry
// counts, and how each family's fields map onto the record.
#include <arpa/inet.h>

#include <cstring>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using namespace router_convert;

namespace {

void vlan_rule(lldp_wan_config *rec, unsigned vlan)
{
    if (vlan >= 1 && vlan <= 4085) {
        rec->vlan_id = static_cast<uint16_t>(vlan);
        rec->vlan_mode = 1;
    } else if (vlan == 0) {
        rec->vlan_id = 0xFFFF;
        rec->vlan_mode = 0;
    }
}

void priority_rule(lldp_wan_config *rec, unsigned prio)
{
    if (prio <= 7) rec->priority = static_cast<uint8_t>(prio);
}

// The IPv4 DNS servers and whether they are set by hand: by hand exactly
// when `manual`, none otherwise.
void ipv4_dns(lldp_wan_config *rec, bool manual, uint32_t dns1, uint32_t dns2)
{
    rec->dns_manual = manual ? 1 : 0;
    rec->ipv4_dns1 = manual ? dns1 : 0;
    rec->ipv4_dns2 = manual ? dns2 : 0;
}

void ipv4_dns_rule(lldp_wan_config *rec, uint32_t dns1, uint32_t dns2) { ipv4_dns(rec, dns1 || dns2, dns1, dns2); }

void clear_ipv4(lldp_wan_config *rec)
{
    rec->ipv4_addr = 0;
    rec->ipv4_mask = 0;
    rec->ipv4_gateway = 0;
}

void clear_ipv4_dns(lldp_wan_config *rec) { ipv4_dns(rec, false, 0, 0); }

// ---- OMCI WAN families ----

bool zelk_configured(const omci_wan_entry &e) { return e.name[0] || e.connection_mode || e.address_mode; }

bool iphost_configured(const omci_iphost_wan_entry &e)
{
    return e.ip_address || e.ip_options || e.ipv6_ip_options || e.pppoe_username[0] || e.pppoe_password[0];
}

bool fh_configured(const omci_fh_wan_entry &e) { return e.wan_name[0] || e.connect_mode || e.achieve_addr_mode; }

template <typename Entry, typename Pred>
const Entry &pick_entry(const Entry (&area)[OMCI_WAN_ENTRIES], unsigned count, Pred configured)
{
    unsigned n = count < OMCI_WAN_ENTRIES ? count : OMCI_WAN_ENTRIES;
    for (unsigned i = 0; i < n; ++i)
        if (configured(area[i])) return area[i];
    return area[0];
}

void zelk_to_lldp(const omci_wan_entry &e, lldp_wan_config *rec)
{
    rec->valid = 1;
    rec->wan_id = e.wan_index ? e.wan_index : 1;
    router_copy_omci_str(rec->wan_name, sizeof rec->wan_name, e.name, sizeof e.name);
    rec->service = e.connection_mode;
    rec->wan_mode = 1;
    rec->ip_mode = e.address_mode;
    rec->ip_protocol = e.ip_protocol;
    rec->nat_enable = flag(e.nat_enable);
    rec->qos_enable = flag(e.qos_enable);
    priority_rule(rec, e.priority);
    vlan_rule(rec, e.vlan_id);
    if (e.mtu != 0) rec->mtu = e.mtu;

    if (e.address_mode == 2) {
        clear_ipv4(rec);
        router_take_text(rec->ppp_username, sizeof rec->ppp_username, e.pppoe_username, sizeof e.pppoe_username);
        router_take_text(rec->ppp_password, sizeof rec->ppp_password, e.pppoe_pwd, sizeof e.pppoe_pwd);
        router_take_text(rec->ppp_service_name, sizeof rec->ppp_service_name, e.pppoe_servicename,
                         sizeof e.pppoe_servicename);
        rec->pppoe_dial_pattern = e.pppoe_dia_pattern;
        clear_ipv4_dns(rec);
    } else if (e.address_mode == 1) {
        ipv4_dns_rule(rec, e.primary_dns, e.secondary_dns);
        rec->ipv4_addr = e.ip_address;
        rec->ipv4_mask = router_ipv4_mask(e.mask);
        rec->ipv4_gateway = e.gateway;
    } else {
        ipv4_dns_rule(rec, e.primary_dns, e.secondary_dns);
        clear_ipv4(rec);
    }

    if (e.ip_protocol == 0) return;
    router_wan_lldp_clear_ipv6_static(rec);
    rec->ipv6_addr_mode = e.wan_ipv6_address_mode;
    rec->dhcpv6_req_addr = flag(e.wan_dhcpv6_client_request_addr);
    rec->dhcpv6_req_prefix = flag(e.wan_dhcpv6_client_request_prefix);
    if (any_set(e.ipv6_address, 16)) {
        std::memcpy(rec->ipv6_addr, e.ipv6_address, 16);
        rec->ipv6_prefix_len = e.ipv6_prefix_len;
        std::memcpy(rec->ipv6_gateway, e.ipv6_gateway, 16);
    }
    router_wan_lldp_set_ipv6_dns(rec, e.request_dns_mode, e.ipv6_primary_dns, e.ipv6_secondary_dns);

    rec->dslite_enable = flag(e.wan_ds_lite_enable);
    rec->dslite_aftr_mode = e.wan_ds_lite_aftr_mode;
    rec->dslite_addr_type = e.wan_ds_lite_address_type;
    router_copy_aftr_field(rec->dslite_aftr, e.wan_ds_lite_address, e.wan_ds_lite_address_type);
}

void iphost_to_lldp(const omci_iphost_wan_entry &e, lldp_wan_config *rec)
{
    bool ppp = e.pppoe_username[0] || e.pppoe_password[0] || e.pppoe_mode || e.pppoe_connect;
    if (!(e.ip_options & 1) && e.ip_address == 0 && !ppp) return;

    rec->valid = 1;
    rec->wan_mode = 1;
    rec->wan_id = 1;
    router_copy_omci_str(rec->wan_name, sizeof rec->wan_name, e.host_name, sizeof e.host_name);
    if (rec->wan_name[0] == '\0') std::memcpy(rec->wan_name, "WAN", 4);

    if (ppp) {
        rec->ip_mode = 2;
        clear_ipv4(rec);
        router_take_text(rec->ppp_username, sizeof rec->ppp_username, e.pppoe_username, sizeof e.pppoe_username);
        router_take_text(rec->ppp_password, sizeof rec->ppp_password, e.pppoe_password, sizeof e.pppoe_password);
        clear_ipv4_dns(rec);
    } else if (e.ip_options & 1) {
        rec->ip_mode = 0;
        clear_ipv4(rec);
        ipv4_dns_rule(rec, e.primary_dns, e.secondary_dns);
    } else {
        rec->ip_mode = 1;
        rec->ipv4_addr = e.ip_address;
        rec->ipv4_mask = router_ipv4_mask(e.mask);
        rec->ipv4_gateway = e.gateway;
        ipv4_dns_rule(rec, e.primary_dns, e.secondary_dns);
    }

    if (!(e.ipv6_ip_options & 1)) {
        rec->ip_protocol = 0;
    } else {
        rec->ip_protocol = 2;
        router_wan_lldp_clear_ipv6_static(rec);
        if (e.ipv6_ip_options & 4) {
            rec->ipv6_addr_mode = 0;
            rec->dhcpv6_req_addr = 1;
        } else if (e.ipv6_ip_options & 2) {
            rec->ipv6_addr_mode = 1;
        }
        if (any_set(e.ipv6_addr, 16)) {
            std::memcpy(rec->ipv6_addr, e.ipv6_addr, 16);
            rec->ipv6_prefix_len = e.onlink_prefix_len ? e.onlink_prefix_len : 64;
            std::memcpy(rec->ipv6_gateway, e.ipv6_default_router, 16);
        }
        router_wan_lldp_set_ipv6_dns(rec, 0, e.ipv6_primary_dns, e.ipv6_secondary_dns);
    }
    rec->nat_enable = 1;
    rec->mtu = rec->ip_mode == 2 ? 1492 : 1500;
}

void fh_to_lldp(const omci_fh_wan_entry &e, lldp_wan_config *rec)
{
    rec->valid = 1;
    rec->wan_id = e.wan_index ? e.wan_index : 1;
    router_copy_omci_str(rec->wan_name, sizeof rec->wan_name, e.wan_name, sizeof e.wan_name);
    rec->service = e.connect_mode;
    rec->wan_mode = 1;
    rec->ip_mode = e.achieve_addr_mode;
    rec->nat_enable = flag(e.nat_enable);
    rec->qos_enable = flag(e.qos_enable);
    vlan_rule(rec, e.vlan_id);
    priority_rule(rec, e.priority);
    if (e.wan_protocol_type <= 2) rec->ip_protocol = e.wan_protocol_type;

    if (e.achieve_addr_mode == 2) {
        clear_ipv4(rec);
        router_take_text(rec->ppp_username, sizeof rec->ppp_username, e.username, sizeof e.username);
        router_take_text(rec->ppp_password, sizeof rec->ppp_password, e.password, sizeof e.password);
        router_take_text(rec->ppp_service_name, sizeof rec->ppp_service_name, e.servername, sizeof e.servername);
        rec->pppoe_proxy_enable = flag(e.proxy_enable);
        rec->pppoe_dial_pattern = e.dial_pattern;
        clear_ipv4_dns(rec);
    } else if (e.achieve_addr_mode == 1) {
        rec->ipv4_addr = e.ipv4_addr;
        rec->ipv4_mask = router_ipv4_mask(e.ipv4_mask);
        rec->ipv4_gateway = e.ipv4_gateway;
        // An FH static entry without DNS servers keeps the router's.
        if (e.ipv4_pri_dns || e.ipv4_sec_dns) ipv4_dns(rec, true, e.ipv4_pri_dns, e.ipv4_sec_dns);
    } else {
        clear_ipv4(rec);
    }

    if (rec->ip_protocol == 0) return;
    router_wan_lldp_clear_ipv6_static(rec);
    uint8_t addr[16], gw[16], dns1[16], dns2[16];
    router_wan_ipv6_blob_to_bytes(e.ipv6_addr, sizeof e.ipv6_addr, addr);
    router_wan_ipv6_blob_to_bytes(e.ipv6_gateway, sizeof e.ipv6_gateway, gw);
    router_wan_ipv6_blob_to_bytes(e.ipv6_pri_dns, sizeof e.ipv6_pri_dns, dns1);
    router_wan_ipv6_blob_to_bytes(e.ipv6_sec_dns, sizeof e.ipv6_sec_dns, dns2);
    if (any_set(addr, 16)) {
        std::memcpy(rec->ipv6_addr, addr, 16);
        std::memcpy(rec->ipv6_gateway, gw, 16);
        rec->ipv6_prefix_len = 64;
    }
    router_wan_lldp_set_ipv6_dns(rec, 0, dns1, dns2);
}

// ---- OAM WAN ----

template <typename Entry>
void oam_common(const Entry &e, lldp_wan_config *rec)
{
    rec->valid = 1;
    uint16_t wan_id = e.wan_id;
    rec->wan_id = low8(wan_id ? wan_id : 1);
    router_copy_omci_str(rec->wan_name, sizeof rec->wan_name, e.wan_name, sizeof e.wan_name);
    rec->service = low8(e.service);
    rec->wan_mode = low8(e.wan_mode);
    uint16_t ip_mode = e.ip_mode;
    rec->ip_mode = low8(ip_mode);
    rec->nat_enable = flag(e.nat_enable);
    rec->qos_enable = flag(e.qos_enable);
    std::memcpy(rec->oam_entry_tag, e.entry_tag, 2);
    rec->mtu = e.mtu;
    rec->conn_status = low8(e.conn_status);
    std::memcpy(rec->mac, e.mac, 6);

    uint16_t vlan = e.vlan_id;
    if (vlan >= 1 && vlan <= 4085) rec->vlan_id = vlan;
    uint16_t prio = e.priority;
    if (prio <= 7) rec->priority = static_cast<uint8_t>(prio);

    rec->vlan_mode = e.vlan_mode;
    rec->translation_enable = flag(e.translation_enable);
    rec->translation_vlan = e.translation_vlan;
    rec->translation_cos = e.translation_cos;
    rec->qinq_enable = flag(e.qinq_enable);
    rec->tpid = e.tpid;
    rec->svlan = e.svlan;
    rec->svlan_cos = e.svlan_cos;

    if (ip_mode == 2) {
        clear_ipv4(rec);
        rec->pppoe_proxy_enable = flag(e.pppoe_proxy_enable);
        router_take_text(rec->ppp_username, sizeof rec->ppp_username, e.ppp_username, sizeof e.ppp_username);
        router_take_text(rec->ppp_password, sizeof rec->ppp_password, e.ppp_password, sizeof e.ppp_password);
        router_take_text(rec->ppp_service_name, sizeof rec->ppp_service_name, e.ppp_service_name,
                         sizeof e.ppp_service_name);
        rec->pppoe_dial_pattern = low8(e.pppoe_dial_pattern);
    } else if (ip_mode == 1) {
        rec->ipv4_addr = e.ipv4_addr;
        rec->ipv4_mask = router_ipv4_mask(e.ipv4_mask);
        rec->ipv4_gateway = e.ipv4_gateway;
    } else {
        clear_ipv4(rec);
    }
}

void oam_v4_to_lldp(const oam_wan_v4_entry &e, lldp_wan_config *rec)
{
    oam_common(e, rec);
    rec->ip_protocol = 0;
    ipv4_dns(rec, rec->ip_mode == 1, e.ipv4_dns1, e.ipv4_dns2);
}

void oam_dual_to_lldp(const oam_wan_v46_entry &e, lldp_wan_config *rec)
{
    oam_common(e, rec);
    uint16_t proto = e.ip_protocol;
    rec->ip_protocol = proto <= 2 ? static_cast<uint8_t>(proto) : 0;
    uint16_t ip_mode = e.ip_mode;

    ipv4_dns(rec, ip_mode != 2 && (ip_mode == 1 || e.ipv4_dns_set), e.ipv4_dns1, e.ipv4_dns2);

    if (rec->ip_protocol == 0) return;
    uint8_t manual_before = rec->dns_manual;
    router_wan_lldp_clear_ipv6_static(rec);
    rec->dhcpv6_req_addr = flag(e.dhcpv6_req_addr);
    rec->dhcpv6_req_prefix = flag(e.dhcpv6_req_prefix);
    if (ip_mode == 1) {
        if (any_set(e.ipv6_addr, 16)) {
            std::memcpy(rec->ipv6_addr, e.ipv6_addr, 16);
            rec->ipv6_prefix_len = e.ipv6_prefix_len;
            std::memcpy(rec->ipv6_gateway, e.ipv6_gateway, 16);
        }
        router_wan_lldp_set_ipv6_dns(rec, 1, e.ipv6_dns1, e.ipv6_dns2);
    } else {
        rec->ipv6_addr_mode = e.ipv6_addr_mode;
        if (ip_mode == 2 || e.ipv6_dns_set == 0) {
            std::memset(rec->ipv6_dns1, 0, 16);
            std::memset(rec->ipv6_dns2, 0, 16);
            if (rec->ipv4_dns1 == 0 && rec->ipv4_dns2 == 0) rec->dns_manual = 0;
        } else {
            router_wan_lldp_set_ipv6_dns(rec, 1, e.ipv6_dns1, e.ipv6_dns2);
        }
    }
    // Only an IPv6-only connection takes the IPv6 decision on dns_manual.
    if (rec->ip_protocol != 1) rec->dns_manual = manual_before;

    rec->dslite_enable = flag(e.dslite_enable);
    rec->dslite_aftr_mode = e.dslite_aftr_mode;
    rec->dslite_addr_type = e.dslite_addr_type;
    router_copy_aftr_field(rec->dslite_aftr, e.dslite_aftr, e.dslite_addr_type);

    rec->sixrd_enable = flag(e.sixrd_enable);
    rec->sixrd_relay_addr = e.sixrd_relay_addr;
    rec->sixrd_ipv4_mask = e.sixrd_ipv4_mask;
    std::memcpy(rec->sixrd_prefix, e.sixrd_prefix, 16);
    rec->sixrd_prefix_len = e.sixrd_prefix_len;
}

}  // namespace

void router_wan_ipv6_blob_to_bytes(const void *src, std::size_t len, uint8_t out[16])
{
    if (out == nullptr) return;
    std::memset(out, 0, 16);
    if (src == nullptr) return;
    char text[64];
    router_copy_omci_str(text, sizeof text, src, len);
    if (text[0] != '\0' && inet_pton(AF_INET6, text, out) != 1) std::memset(out, 0, 16);
    if (!any_set(out, 16)) std::memcpy(out, src, len < 16 ? len : 16);
}

void router_copy_aftr_field(uint8_t dst[128], const void *src, uint8_t addr_type)
{
    if (dst == nullptr || src == nullptr) return;
    if (addr_type != 0) {
        router_copy_omci_str(reinterpret_cast<char *>(dst), 128, src, 128);
        return;
    }
    std::memset(dst, 0, 128);
    uint8_t addr[16];
    router_wan_ipv6_blob_to_bytes(src, 128, addr);
    if (any_set(addr, 16)) std::memcpy(dst, addr, 16);
}

void router_wan_lldp_set_ipv6_dns(lldp_wan_config *rec, int manual, const uint8_t *dns1, const uint8_t *dns2)
{
    if (rec == nullptr) return;
    bool given = (dns1 && any_set(dns1, 16)) || (dns2 && any_set(dns2, 16));
    if (manual || given) {
        rec->dns_manual = 1;
        if (dns1) std::memcpy(rec->ipv6_dns1, dns1, 16);
        else std::memset(rec->ipv6_dns1, 0, 16);
        if (dns2) std::memcpy(rec->ipv6_dns2, dns2, 16);
        else std::memset(rec->ipv6_dns2, 0, 16);
        return;
    }
    std::memset(rec->ipv6_dns1, 0, 16);
    std::memset(rec->ipv6_dns2, 0, 16);
    if (rec->ipv4_dns1 == 0 && rec->ipv4_dns2 == 0) rec->dns_manual = 0;
}

void router_wan_lldp_clear_ipv6_static(lldp_wan_config *rec)
{
    if (rec == nullptr) return;
    std::memset(rec->ipv6_addr, 0, 16);
    rec->ipv6_prefix_len = 0;
    std::memset(rec->ipv6_gateway, 0, 16);
    std::memset(rec->ipv6_dns1, 0, 16);
    std::memset(rec->ipv6_dns2, 0, 16);
}

uint32_t router_ipv4_mask(uint32_t v)
{
    if (v >= 1 && v <= 32) return v == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> v);
    return v;
}

void router_omci_mib_to_lldp_wan_config(const omci_wan_view *view, lldp_wan_config *rec)
{
    if (view == nullptr || rec == nullptr || view->wan_count == 0) return;
    switch (view->source) {
    case OMCI_WAN_SOURCE_ZELK: zelk_to_lldp(pick_entry(view->zelk_wan, view->wan_count, zelk_configured), rec); break;
    case OMCI_WAN_SOURCE_IPHOST:
        iphost_to_lldp(pick_entry(view->iphost, view->wan_count, iphost_configured), rec);
        break;
    case OMCI_WAN_SOURCE_FH: fh_to_lldp(pick_entry(view->fh, view->wan_count, fh_configured), rec); break;
    default: break;
    }
}

void router_oam_mib_to_lldp_wan_config(const oam_wan_view *view, lldp_wan_config *rec)
{
    if (view == nullptr || rec == nullptr) return;
    if (view->source == OAM_WAN_SOURCE_IPV4) oam_v4_to_lldp(view->ipv4_entry, rec);
    else if (view->source == OAM_WAN_SOURCE_DUAL) oam_dual_to_lldp(view->dual_entry, rec);
}
