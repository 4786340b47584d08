// The agent's contact with the network and the clock: LLDP frames on raw
// packet sockets of the router's ports, port identity, monotonic time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/fixed_text.h"
#include "uplinkd/port/port_config.h"

constexpr int LLDP_DEV_MAX_PORTS = PORT_CONFIG_MAX;
constexpr uint16_t LLDP_DEV_ETHERTYPE = 0x88CC;

// The watched ports, in slot order, also the targets of
// lldp_dev_tx_send_all: PORT_CONFIG_DEFAULTS until set. The receive thread
// takes a new list at its next call; counters stay with the names kept.
void lldp_dev_set_ports(const port_list &ports);

// Frames of a watched port that the layers above did not act on.
enum : int { LLDP_DEV_DROPPED, LLDP_DEV_MALFORMED };
void lldp_dev_count(const char *port, int what);
// Every watched port: whether it exists and its link are read now.
struct report_ports;
void lldp_dev_ports_report(report_ports &out);

struct lldp_dev_caps {
    uint8_t chassis_mac[6];
    uint16_t ttl;
    char port_desc[64];
    char system_name[64];
    char system_desc[128];
    uint16_t sys_caps;
    uint16_t sys_caps_enabled;
    uint8_t mgmt_addr_subtype;
    uint8_t mgmt_addr[16];
    uint8_t mgmt_addr_len;
    uint8_t mgmt_if_subtype;
    uint32_t mgmt_if_number;
    uint8_t mgmt_oid[64];
    uint8_t mgmt_oid_len;
};

// Monotonic milliseconds; 0 means the clock could not be read.
uint64_t lldp_dev_now_ms();
int lldp_dev_get_if_hwaddr(const char *name, uint8_t mac[6]);
int lldp_dev_get_caps(const char *name, lldp_dev_caps *caps);
// What the agent announces about port `name`, given its hardware address and
// interface index. No I/O: the port layer and the tests' fake ports share it.
inline void lldp_dev_caps_fill(lldp_dev_caps *caps, const char *name, const uint8_t mac[6], uint32_t ifindex)
{
    std::memset(caps, 0, sizeof(*caps));
    std::memcpy(caps->chassis_mac, mac, 6);
    caps->ttl = 120;
    platform::fixed_copy(caps->port_desc, name);
    platform::fixed_copy(caps->system_name, "RT8110");
    platform::fixed_copy(caps->system_desc, "The device is router RT8110 OpenWrt");
    caps->sys_caps = 0x0014;
    caps->sys_caps_enabled = 0x0014;
    caps->mgmt_addr_subtype = 6;
    std::memcpy(caps->mgmt_addr, mac, 6);
    caps->mgmt_addr_len = 6;
    caps->mgmt_if_subtype = 1;
    caps->mgmt_if_number = ifindex;
}

// Receive side: one thread at a time, the receive thread once it runs.
// lldp_dev_rx_init opens the sockets of the watched ports that exist, so
// that frames arriving before the first lldp_dev_rx_get are kept; -1 when
// no port is watched. lldp_dev_rx_get initialises itself when needed.
int lldp_dev_rx_init();
void lldp_dev_rx_deinit();
// 0: one frame delivered; 1: nothing (time-out, no port open, interrupted);
// -1: bad arguments or poll failure.
int lldp_dev_rx_get(uint8_t *buf, size_t size, uint16_t *len, char *name, size_t name_size, int timeout_ms);

int lldp_dev_tx_send(const char *name, const uint8_t *data, size_t len);
int lldp_dev_tx_send_all(const uint8_t *data, size_t len);
