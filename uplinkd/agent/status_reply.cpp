// The status replies to the ONT: each record read fresh from the router and
// sent in network byte order, one vendor TLV a frame.
#include "uplinkd/agent/status_reply.h"

#include <arpa/inet.h>

#include <cstring>

#include "uplinkd/lldp/lldp_build.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/port/device_api.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/convert.h"

namespace {

// One frame with one vendor TLV; false when it could not be built.
bool send_record(const char *ifname, int subtype, const void *payload, uint32_t len)
{
    lldp_org_entry entry{};
    if (lldp_build_prepare_org(subtype, static_cast<const uint8_t *>(payload), len, &entry) != 0) return false;
    uint8_t frame[LLDP_FRAME_MAX];
    std::size_t frame_len = 0;
    if (lldp_build_frame_by_ifname(ifname, &entry, 1, frame, sizeof frame, &frame_len) != 0) return false;
    if (frame_len != 0) lldp_dev_tx_send(ifname, frame, frame_len);
    return true;
}

}  // namespace

// ---- byte order ----

void agent_wan_config_status_host_to_net(lldp_wan_config *r)
{
    if (r == nullptr) return;
    r->vlan_id = htons(r->vlan_id);
    r->ipv4_addr = htonl(r->ipv4_addr);
    r->ipv4_mask = htonl(r->ipv4_mask);
    r->ipv4_gateway = htonl(r->ipv4_gateway);
    r->ipv4_dns1 = htonl(r->ipv4_dns1);
    r->ipv4_dns2 = htonl(r->ipv4_dns2);
    r->mtu = htons(r->mtu);
    r->ipv6_prefix_len = htonl(r->ipv6_prefix_len);
    r->sixrd_relay_addr = htonl(r->sixrd_relay_addr);
    r->sixrd_ipv4_mask = htonl(r->sixrd_ipv4_mask);
    r->sixrd_prefix_len = htonl(r->sixrd_prefix_len);
    r->vlan_mode = htons(r->vlan_mode);
    r->translation_vlan = htons(r->translation_vlan);
    r->translation_cos = htons(r->translation_cos);
    r->tpid = htons(r->tpid);
    r->svlan = htons(r->svlan);
    r->svlan_cos = htons(r->svlan_cos);
}

void agent_wifi_base_config_status_host_to_net(lldp_wlan_ssid *s)
{
    if (s == nullptr) return;
    s->rekey_interval = htonl(s->rekey_interval);
    s->radius_prefix_len = htonl(s->radius_prefix_len);
    s->radius_port = htons(s->radius_port);
    // Indexed, not by reference: the record is packed and its words unaligned.
    for (std::size_t i = 0; i < sizeof s->reserved / sizeof s->reserved[0]; ++i) s->reserved[i] = htonl(s->reserved[i]);
}

void agent_tr069_config_status_host_to_net(lldp_tr069_config *r)
{
    if (r == nullptr) return;
    r->inform_interval = htonl(r->inform_interval);
    r->conn_req_port = htons(r->conn_req_port);
}

void agent_stun_config_status_host_to_net(lldp_stun_config *r)
{
    if (r == nullptr) return;
    r->server_port = htons(r->server_port);
}

void agent_wan_status_reply(const char *ifname)
{
    lldp_wan_config rec{};
    if (router_wan_config_status_get(&rec) != 0) return;
    agent_wan_config_status_host_to_net(&rec);
    send_record(ifname, LLDP_SUB_STATUS_WAN, &rec, sizeof rec);
}

void agent_wifi_status_reply(const char *ifname)
{
    lldp_wlan_config w24{}, w5{};
    if (router_24g_config_status_get(&w24) != 0 || router_5g_config_status_get(&w5) != 0) return;
    w5.radio.channel = router_oam_5g_channel_to_index(w5.radio.channel);
    // The ONT shows an SSID as on only when its radio is on as well.
    w24.ssid[0].ssid_enable = (w24.ssid[0].ssid_enable && w24.radio.radio_enable) ? 1 : 0;
    w5.ssid[0].ssid_enable = (w5.ssid[0].ssid_enable && w5.radio.radio_enable) ? 1 : 0;
    agent_wifi_base_config_status_host_to_net(&w24.ssid[0]);
    agent_wifi_base_config_status_host_to_net(&w5.ssid[0]);
    if (!send_record(ifname, LLDP_SUB_STATUS_WLAN_2G, &w24.radio, sizeof w24.radio)) return;
    if (!send_record(ifname, LLDP_SUB_STATUS_WLAN_2G, &w24.ssid[0], sizeof w24.ssid[0])) return;
    if (!send_record(ifname, LLDP_SUB_STATUS_WLAN_5G, &w5.radio, sizeof w5.radio)) return;
    send_record(ifname, LLDP_SUB_STATUS_WLAN_5G, &w5.ssid[0], sizeof w5.ssid[0]);
}

void agent_tr069_status_reply(const char *ifname)
{
    lldp_tr069_config rec{};
    if (router_tr069_config_status_get(&rec) != 0) return;
    agent_tr069_config_status_host_to_net(&rec);
    send_record(ifname, LLDP_SUB_STATUS_TR069, &rec, sizeof rec);
}

void agent_stun_status_reply(const char *ifname)
{
    lldp_stun_config rec{};
    if (router_stun_config_status_get(&rec) != 0) return;
    agent_stun_config_status_host_to_net(&rec);
    send_record(ifname, LLDP_SUB_STATUS_STUN, &rec, sizeof rec);
}

void agent_mqtt_status_reply(const char *ifname)
{
    lldp_mqtt_config rec{};
    if (router_mqtt_config_status_get(&rec) != 0) return;
    send_record(ifname, LLDP_SUB_STATUS_MQTT, &rec, sizeof rec);
}
