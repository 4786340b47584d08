// The status replies to the ONT (subtype 11 asks for them).
#pragma once

#include "uplinkd/router/records.h"

// Status replies on port `ifname`, each read fresh from the router.
void agent_wan_status_reply(const char *ifname);
void agent_wifi_status_reply(const char *ifname);
void agent_tr069_status_reply(const char *ifname);
void agent_stun_status_reply(const char *ifname);
void agent_mqtt_status_reply(const char *ifname);

// In-place conversion of a record's multi-byte integers to network order;
// null is a no-op.
void agent_wan_config_status_host_to_net(lldp_wan_config *rec);
void agent_wifi_base_config_status_host_to_net(lldp_wlan_ssid *ssid);
void agent_tr069_config_status_host_to_net(lldp_tr069_config *rec);
void agent_stun_config_status_host_to_net(lldp_stun_config *rec);
