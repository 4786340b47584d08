/* The C interface of hostcall.so for the cloud management agent. Pure C:
   the agent includes it without Lua or C++. Every name declared here is
   exported (see ../exports.map); nothing else is. */
#ifndef HOSTCALL_H
#define HOSTCALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HC_EXPORT __attribute__((visibility("default")))

/* Only the result-table builders take a Lua state; the agent that calls them
   has its own Lua headers. */
struct lua_State;

/* ==== Cloud-agent socket client, message catalogue and agent records ====
   Requests go to the agent on /tmp/mqtt_ext_if.sock, one connection each:
   an 8-byte frame (magic, type, payload length; little-endian) and the
   payload. Records below are the payloads and replies that cross the socket
   or the exported functions, byte for byte as on the wire (texts are
   NUL-terminated in their fixed fields). */

enum mqtt_ext_msg_type {
    MQTT_EXT_MSG_BIND_CFG = 0,
    MQTT_EXT_MSG_UNBIND_CFG = 1,
    MQTT_EXT_MSG_REBOOT = 2,
    MQTT_EXT_MSG_RESET = 3,
    MQTT_EXT_MSG_GET_SCAN_RESULT = 20,
    MQTT_EXT_MSG_ADD_AGENT = 21,
    MQTT_EXT_MSG_GET_PAIR_RESULT = 23,
    MQTT_EXT_MSG_DEL_AGENT = 24,
    MQTT_EXT_MSG_UPGRADE_EVENT = 50,
    MQTT_EXT_MSG_GET_UPGRADE_INFO = 53,
    MQTT_EXT_MSG_GET_UDP_DEVICE_INFO = 62,
    MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO = 63,
    MQTT_EXT_MSG_SYNC_PROJECT_ID = 64,
    MQTT_EXT_MSG_SET_IPTV_CFG = 80,
    MQTT_EXT_MSG_SET_SMART_QOS_CFG = 81,
    MQTT_EXT_MSG_SET_WAN_CFG = 82,
    MQTT_EXT_MSG_FIREWALL_RELOAD = 83,
    MQTT_EXT_MSG_CHANNEL_QUALITY = 100
};

/* Largest payload of a frame, either way. */
#define MQTT_EXT_MSG_MAX_LEN 8184
/* Most routers in a scan result, upgrade status list or discovered device list. */
#define MAX_ROUTER_NUM 16
#define MAX_UPGRADE_EVENT_NUM 8

/* WAN record (type 82 payload, platform_set_wan_cfg), 556 bytes. */
typedef struct platform_wan_cfg {
    char wan_type[16]; /* "dhcp", "static" or "pppoe" */
    char ppp_user[64];
    char ppp_pwd[64];
    char ppp_serv_name[64];
    char ip[16];
    char mask[16];
    char gateway[16];
    char pri_dns[16];
    char sec_dns[16];
    char pri_dns_v6[32];
    char sec_dns_v6[32];
    char ipv6_addr[32];
    char ipv6_gateway[32];
    char ipv6_prefix[32];
    char ipv6_addr_dslite[32];
    uint32_t vid;
    uint32_t mtu;
    int32_t prio;
    int32_t ip_mode; /* 0 DHCP, 1 static, 2 PPPoE */
    int32_t wan_mode;
    int32_t service;
    int32_t ip_protocol; /* bit 0 IPv4, bit 1 IPv6 */
    int32_t auto_dns;
    int32_t auto_dns_v6;
    int32_t ipv6_prefix_proxy;
    int32_t dail_mode;
    int32_t ipv6_dslite;
    int32_t disable_lan_dhcp;
    int32_t napt;
    int32_t vlan_mode;
    char bind[16]; /* one "0" or "1" per LAN port */
} platform_wan_cfg;

/* UDP device record (discovered device, platform_get_udp_device_info), 255 bytes. */
typedef struct __attribute__((packed)) udp_device_info {
    uint8_t udp_device_type;
    uint8_t mac[6];
    char device_pn_type[32];
    char vendor_info[48];
    char project_id[32];
    char customer_model[32];
    char software_version[32];
    char pri_model[32];
    char hardware_version[32];
    int32_t info_update_time_seconds;
    int32_t run_time_seconds;
} udp_device_info;

/* Discovered device list (type 62 reply): a count and that many records. */
typedef struct __attribute__((packed)) udp_device_list_info {
    int32_t device_num;
    udp_device_info devices[MAX_ROUTER_NUM];
} udp_device_list_info;

/* Router device record (router list, upgrade status list), 218 bytes. */
typedef struct __attribute__((packed)) router_device_info {
    char device_mac[32];
    uint8_t reserved0[32];
    char device_ip[32];
    uint8_t reserved1[116];
    int32_t upgrade_status; /* download status codes below */
    uint16_t upgrade_time;  /* seconds */
} router_device_info;

enum upgrade_download_status {
    DOWNLOAD_SUCCESS = 3,
    DOWNLOAD_FAILED = 4,
    DOWNLOAD_TIMEOUT = 5,
    DOWNLOAD_FILE_INCORRECT = 6,
    DOWNLOAD_ING = 7
};

/* Upgrade status list (type 53 reply). */
typedef struct __attribute__((packed)) upgrade_deivce_param_info {
    int32_t upgrade_device_num;
    router_device_info devices[MAX_ROUTER_NUM];
} upgrade_deivce_param_info;

/* Scan result (type 20 reply), 692 bytes. */
typedef struct __attribute__((packed)) scan_agent_info {
    uint8_t mac[6];
    char ssid[37];
} scan_agent_info;

typedef struct __attribute__((packed)) scan_result_info {
    uint32_t AgentNr;
    scan_agent_info agents[MAX_ROUTER_NUM];
} scan_result_info;

/* Upgrade event (type 50 payload), 6276 bytes; entries beyond the count are zero. */
typedef struct upgrade_event_entry {
    char attr1[32];     /* list 2 item */
    char attr2[48];     /* list 3 item */
    char attr3[64];     /* list 4 item */
    char mac_list[128]; /* list 1 item: MAC texts separated by spaces */
    char attr4[512];    /* list 5 item */
} upgrade_event_entry;

typedef struct upgrade_event_info {
    int32_t event_num;
    upgrade_event_entry events[MAX_UPGRADE_EVENT_NUM];
} upgrade_event_info;

/* The agent's socket, for one request: the connected descriptor, -1 when no
   socket can be made, -2 when the connection fails. */
HC_EXPORT int mqtt_ext_client_init(void);
/* One request of msg_type with data_len payload bytes (at most 8184). With a
   reply buffer, waits up to 3 s for the agent's reply and stores its payload
   length in *resp_len (0 when nothing came in time). The buffer must hold the
   type's reply layout (692 bytes for type 20, 128 for type 23, 3492 for 53,
   4084 for 62) or 8184 bytes for any other type; a longer reply is rejected.
   A null buffer awaits no reply. 0 ok; -1 bad length, no agent or bad reply;
   -2 the request was not written whole. */
HC_EXPORT int mqtt_ext_client_send(int msg_type, const void *data, int data_len, void *resp, int *resp_len);
/* A request without payload; the reply goes to a private buffer. */
HC_EXPORT int mqtt_ext_client_send_cmd(int msg_type);
HC_EXPORT int mqtt_ext_client_send_reboot(void);
HC_EXPORT int mqtt_ext_client_send_reset(void);
/* One text exchange with any Unix stream socket: writes request (without its
   NUL), reads one answer of at most 1023 bytes into response (NUL-terminated;
   "" when anything fails). Always returns 0. */
HC_EXPORT int SendSocket(const char *request, char *response, const char *path);

/* ==== end of the agent client block ==== */

/* Entry point of the Lua module. */
HC_EXPORT int luaopen_hostcall(struct lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
