/* The C interface of hostcall.so for the cloud management agent. Pure C:
   the agent includes it without Lua or C++. Every name declared here is
   exported (see ../exports.map); nothing else is.

   One section per concern, in this order: log, memory and strings; agent
   socket client; utilities; script functions and result tables; then the
   device information and device control sections. A new exported name goes
   into its section here AND into ../exports.map. */
#ifndef HOSTCALL_H
#define HOSTCALL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HC_EXPORT __attribute__((visibility("default")))
#define HC_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

/* Only the script functions and the result-table builders take a Lua state;
   the agent that calls them has its own Lua headers. */
struct lua_State;

/* ---- Debug log, memory and string wrappers ------------------------------

   The debug log is /tmp/lua_c_log. It is written only while that file
   exists; its first line is the threshold: an entry of level L (0-4) is
   appended when the number there, taken as unsigned, is at least L. */
HC_EXPORT int lua_log_printf(const char *fmt, ...) HC_PRINTF(1, 2);  /* level 0 */
HC_EXPORT int lua_log_error(const char *fmt, ...) HC_PRINTF(1, 2);   /* level 1 */
HC_EXPORT int lua_log_warning(const char *fmt, ...) HC_PRINTF(1, 2); /* level 2 */
HC_EXPORT int lua_c_log(const char *fmt, ...) HC_PRINTF(1, 2);       /* level 3 */
HC_EXPORT int lua_log_detail(const char *fmt, ...) HC_PRINTF(1, 2);  /* level 4 */
/* 1 when an entry of that level would be written now, else 0. */
HC_EXPORT int lua_log_level_check(int level);
/* 1 when /tmp/lua_c_log exists, else 0. */
HC_EXPORT int lua_c_get_log_debug(void);

/* For the agent only: these end the process with status 1 when memory runs
   out. Nothing inside hostcall calls them. */
HC_EXPORT void *_PLATFORM_MALLOC(const char *func, int line, size_t size);
HC_EXPORT void _PLATFORM_FREE(const char *func, void *ptr);
HC_EXPORT void *_PLATFORM_REALLOC(const char *func, int line, void *ptr, size_t size);
HC_EXPORT char *_PLATFORM_STRDUP(const char *func, const char *s);
#define PLATFORM_MALLOC(size) _PLATFORM_MALLOC(__func__, __LINE__, (size))
#define PLATFORM_FREE(ptr) _PLATFORM_FREE(__func__, (ptr))
#define PLATFORM_REALLOC(ptr, size) _PLATFORM_REALLOC(__func__, __LINE__, (ptr), (size))
#define PLATFORM_STRDUP(s) _PLATFORM_STRDUP(__func__, (s))
/* The allocation trace sink; it prints nothing. */
HC_EXPORT int PLATFORM_PRINTF_MEMORY(const char *fmt, ...) HC_PRINTF(1, 2);
/* Wall-clock milliseconds, wrapping at 32 bits. */
HC_EXPORT uint32_t PLATFORM_GET_TIMESTAMP(void);
HC_EXPORT void *PLATFORM_MEMSET(void *s, int c, size_t n);
HC_EXPORT void *PLATFORM_MEMCPY(void *dst, const void *src, size_t n);
HC_EXPORT char *PLATFORM_STRCPY(char *dst, const char *src);
HC_EXPORT size_t PLATFORM_STRLEN(const char *s);
HC_EXPORT char *PLATFORM_STRNCAT(char *dst, const char *src, size_t n);
HC_EXPORT int PLATFORM_SNPRINTF(char *buf, size_t size, const char *fmt, ...) HC_PRINTF(3, 4);
HC_EXPORT int PLATFORM_VSNPRINTF(char *buf, size_t size, const char *fmt, va_list ap) HC_PRINTF(3, 0);
/* 0 when equal, 1 when not (never negative). */
HC_EXPORT int PLATFORM_STRCMP(const char *a, const char *b);
HC_EXPORT int PLATFORM_MEMCMP(const void *a, const void *b, size_t n);

/* ---- Agent socket client (/tmp/mqtt_ext_if.sock) ------------------------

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
   socket can be made, -2 when the connection fails or the listener runs as
   neither root nor this process's user (logged with its uid). */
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
/* One text exchange with any Unix stream socket whose listener runs as root
   or as this process's user (another is refused, logged with its uid):
   writes request (without its NUL), reads one answer of at most 1023 bytes
   into response (NUL-terminated; "" when anything fails). Always returns 0. */
HC_EXPORT int SendSocket(const char *request, char *response, const char *path);

/* ---- Utilities ----------------------------------------------------------

   A MAC text is six two-digit hex groups joined by ':' or '-', or written
   without separators. */
/* A 17-character text loses its separators in place; returns the length. */
HC_EXPORT int mac_str_strip_separater(char *mac);
/* A 12-character text is written to out (18 bytes) with ':' after every
   second digit; any other length leaves out untouched. Returns the length
   of the text now in out (17), or that of mac when out was not written. */
HC_EXPORT int mac_str_insert_separater(const char *mac, char *out);
/* "%02x:%02x:%02x:%02x:%02x:%02x" into out (18 bytes). */
HC_EXPORT void mac_to_str(const unsigned char *mac, char *out);
/* 1 when six ':'-separated hex groups were converted into bytes[6], else 0. */
HC_EXPORT int mac_str_to_bytes(const char *mac, unsigned char *bytes);
/* The 21-character device-id source text of the MAC into out (22 bytes);
   returns its length. */
HC_EXPORT int preprocess_mac_str(const unsigned char *mac, char *out);
/* In place; return the length. */
HC_EXPORT int str_to_upper(char *s);
HC_EXPORT int str_to_lower(char *s);
/* len hex digits, two per byte, into out. 1 on success (and for len <= 0),
   0 for a null pointer or a character that is not a hex digit. */
HC_EXPORT int rtk_string_to_hex(const char *hex, unsigned char *out, int len);
/* The MD5 digest of data into digest[16]; 0, or -1 when it cannot be made. */
HC_EXPORT int compute_md5(const unsigned char *data, size_t len, unsigned char *digest);
/* 32 lower-case hex digits of digest[16] into out (33 bytes). */
HC_EXPORT void md5_to_str(const unsigned char *digest, char *out);
/* Local "%04d-%02d-%02d %02d:%02d:%02d" into out (20 bytes); returns 0. */
HC_EXPORT int get_date_info(char *out);
/* Seconds after boot; returns 0 (-1 when the kernel cannot tell). */
HC_EXPORT int get_router_uptime_sec(long *out);
/* The interface's IPv4 address, network byte order; 0, or -1 (out = 0). */
HC_EXPORT int get_if_ip_addr(const char *ifname, uint32_t *out);
/* Dotted gateway of the first default route into out (16 bytes); 0, or -1
   (out empty) when there is none. */
HC_EXPORT int get_default_gateway(char *out);
/* Milliseconds a stream-socket resolution of host took; 0 when it failed. */
HC_EXPORT unsigned int query_dns(const char *host);
/* query_dns of the fixed public probe name (build option). */
HC_EXPORT unsigned int info_dns_query(void);
/* Every letter of text moved by shift places, wrapping within its case;
   everything else copied. out holds strlen(text) + 1 bytes. */
HC_EXPORT void shift_text(const char *text, int shift, char *out);

/* ---- Script functions and result tables ---------------------------------

   The Lua entry point registers the script functions (lua/functions.def). */
HC_EXPORT int luaopen_hostcall(struct lua_State *L);

HC_EXPORT int info_lua_usleep(struct lua_State *L);
HC_EXPORT int info_lua_time(struct lua_State *L);
HC_EXPORT int info_lua_uptime(struct lua_State *L);
HC_EXPORT int info_lua_access(struct lua_State *L);
HC_EXPORT int decrypt_pwd(struct lua_State *L);

/* Script functions that do nothing and return no values. */
HC_EXPORT int update_mib(struct lua_State *L);
HC_EXPORT int get_client_info_table(struct lua_State *L);
HC_EXPORT int get_family_info_table(struct lua_State *L);
HC_EXPORT int get_date_list_info_table(struct lua_State *L);
HC_EXPORT int get_url_list_info_table(struct lua_State *L);
HC_EXPORT int get_base_info(struct lua_State *L);
HC_EXPORT int get_ap_info(struct lua_State *L);
HC_EXPORT int get_throughput_info_table(struct lua_State *L);
HC_EXPORT int get_mesh_info_table(struct lua_State *L);
HC_EXPORT int set_wlan_cfg_init(struct lua_State *L);
HC_EXPORT int set_wlan_cfg(struct lua_State *L);
HC_EXPORT int set_wlan_cfg_take_effect(struct lua_State *L);
HC_EXPORT int set_mesh_cfg(struct lua_State *L);
HC_EXPORT int set_client_type(struct lua_State *L);
HC_EXPORT int set_del_family(struct lua_State *L);
HC_EXPORT int set_del_client_url_list_by_family_idx(struct lua_State *L);
HC_EXPORT int set_del_client_time_ctrl_by_family_idx(struct lua_State *L);
HC_EXPORT int set_client_time_ctrl_by_mac(struct lua_State *L);
HC_EXPORT int set_client_url_limit(struct lua_State *L);
HC_EXPORT int get_vpn_info(struct lua_State *L);
HC_EXPORT int set_vpn_cfg(struct lua_State *L);

/* C functions of the agent interface that only return 0 (or 1). */
HC_EXPORT int create_router_info_file(void);
HC_EXPORT int create_all_router_info_file(void);
HC_EXPORT int get_all_router_mac(void);
HC_EXPORT int get_weak_signal_sta_list_table(void);
HC_EXPORT int platfrom_get_download_result(void);
HC_EXPORT int platform_check_upgrade_file(void);
HC_EXPORT int platfrom_set_open_ftp_server(void);
HC_EXPORT int platfrom_set_close_ftp_server(void);
HC_EXPORT int platfrom_get_ftp_cfg(void);
HC_EXPORT int platform_set_ftp_server(void);
HC_EXPORT int platform_pair_get_mesh_router_mac(void); /* get_all_router_mac() */
HC_EXPORT int platform_pair_delete_agent(void);        /* always 1 */

/* Result-table builders. Each pushes what its comment says and returns 1.
   List builders: with first != 0 the outer list is created first; then the
   entry is stored in it under the key "%d" of index (a string, so #t is 0),
   and the list stays on the stack. Call once per entry, first = 1 for the
   first one. Numbers become decimal texts. */
/* {manufacturer, model = "RT8120", hardware_ver, mac (12 lower-case hex
   digits of mac[6]), serial_num, software_ver, software_time, device_type};
   the second argument is not read. */
HC_EXPORT int add_base_info_to_lua(struct lua_State *L, const char *manufacturer, const char *unused,
                                   const char *hardware_ver, const unsigned char *mac, const char *serial_num,
                                   const char *software_ver, const char *software_time, const char *device_type);
/* {cpu_usage "%f", memory_usage "%f", memory_free, uptime} */
HC_EXPORT int add_sys_info_to_lua(struct lua_State *L, float cpu_usage, float memory_usage, int memory_free,
                                  int uptime);
/* List keyed by ap_index; alias = "ssid%d" of ap_index, date_list = {}. */
HC_EXPORT int add_ap_info_to_lua(struct lua_State *L, int first, int ap_index, const char *ssid, const char *band_mode,
                                 const char *band_width, const char *channel_select, int channel, const char *dfs,
                                 const char *encryption, const char *wpa_cipher_suite, const char *wpa2_cipher_suite,
                                 const char *password, const char *open_duration, const char *transmitting_power_class);
/* online "1"/"0", hostname, mac, family_index, ban; the rest only when
   online. */
HC_EXPORT int add_client_info_to_lua(struct lua_State *L, int first, int index, int online, const char *hostname,
                                     const char *ip_address, const char *mac, const char *connect_type,
                                     int family_index, int ban, const char *rssi, const char *upload,
                                     const char *download, const char *client_type);
HC_EXPORT int add_family_info_to_lua(struct lua_State *L, int first, int index, int family_index,
                                     const char *family_name);
HC_EXPORT int add_date_list_info_to_lua(struct lua_State *L, int first, int index, int family_index, int date_week,
                                        int on_time, int off_time);
/* urls = {url_0, url_1, ...} of url_count entries of 128 bytes. */
HC_EXPORT int add_url_list_info_to_lua(struct lua_State *L, int first, int index, int family_index, int url_limit_type,
                                       int url_count, const char (*urls)[128]);
HC_EXPORT int add_throughput_info_to_lua(struct lua_State *L, int first, int index, const char *interface_name,
                                         unsigned long upload, unsigned long download);
/* child_devices = {mac_0, mac_1, ...} of child_count entries of 18 bytes. */
HC_EXPORT int add_mesh_info_to_lua(struct lua_State *L, int first, int index, const char *hostname,
                                   const char *location, const char *hardware_ver, const char *software_ver,
                                   const char *device_type, const char *uptime, const char *lan_ip, const char *mac,
                                   const char *connect_type, const char *upload, const char *download, int child_count,
                                   const char (*child_macs)[18]);
/* t[name] = {["%d" channel] = "%d" quality, ...} of count byte pairs. */
HC_EXPORT int add_channel_quality_info_to_lua(struct lua_State *L, int first, const char *name, int count,
                                              const unsigned char *channels, const unsigned char *quality);
HC_EXPORT int add_scan_result_to_lua(struct lua_State *L, int first, int index, const char *mac, const char *ssid);
HC_EXPORT int add_upgrade_info_to_lua(struct lua_State *L, int first, int index, const char *mac,
                                      const char *download_status, int upgrade_time);
HC_EXPORT int add_pair_result_to_lua(struct lua_State *L, const char *mac, const char *pair_status);
/* level "hight" when level != 0, else "normal"; reverse_path_filter "%u". */
HC_EXPORT int add_firewall_info_to_lua(struct lua_State *L, int level, int prevent_dos, int smart_prevent,
                                       unsigned char drop_invalid_packets, unsigned char send_icmp_redirects,
                                       unsigned char rfc1918_ip_filter, unsigned char dns_anti_fraud,
                                       unsigned int reverse_path_filter);
HC_EXPORT int add_iptv_info_to_lua(struct lua_State *L, int enable, int vlan_mode, int vlan_id, int wan_port,
                                   int lan_port);
HC_EXPORT int add_qos_info_to_lua(struct lua_State *L, int ai_qos);
HC_EXPORT int add_vpn_info_to_lua(struct lua_State *L, int enable);
/* An empty table. */
HC_EXPORT int add_nil_table(struct lua_State *L);
/* {cmd = "self_diagnosis", result_code = "0", result_desc = ""}; the
   diagnosis builders below start with it and add their one key. */
HC_EXPORT int begin_self_diagnosis_table(struct lua_State *L);
/* dns_delay "%lu", the empty text above 9999. */
HC_EXPORT int add_dns_delay_to_lua(struct lua_State *L, unsigned long delay_ms);
/* connection_speed = {["1"] = speeds[0], ...}. */
HC_EXPORT int add_connection_speed_to_lua(struct lua_State *L, const uint32_t *speeds, int count);
/* One signal-quality entry: the name in the first 64 bytes, the value text
   after it. */
typedef struct {
    char name[64];
    char value[8];
} hc_signal_quality_entry;
/* signal_quality = {[name] = value, ...}. */
HC_EXPORT int add_signal_quality_to_lua(struct lua_State *L, int count, const hc_signal_quality_entry *entries);

/* ---- Device identity and agent properties ------------------------------- */
/* mqtt_device_model: the model name in use (set by platform_mib_init). */
HC_EXPORT extern char mqtt_device_model[32];

/* Widths of the texts the identity getters write, NUL included. */
#define HC_MODEL_LEN 32        /* model name (detail 0) */
#define HC_PN_TYPE_LEN 32      /* part-number type (detail 1) */
#define HC_DEVICE_ID_LEN 33    /* device id: 32 hex digits (detail 2) */
#define HC_PRODUCT_TEXT_LEN 64 /* software and hardware version, serial number (details 4, 5, 8) */
#define HC_PROJECT_ID_LEN 32   /* project id (detail 6) */
#define HC_VENDOR_INFO_LEN 48  /* vendor information (detail 7) */

/* The model code of /etc/hi_version (read on every call): 0 "Brisa Model A",
   1 "RT3300AXT-H", 2 "RT2200AC-H", 3 "Brisa Model B", 4 "Brisa Model C" (also
   for a product the table does not know), 5 "Brisa Model D"; -1 when the file
   names no product. 0, 3, 4 and 5 are the router models. */
HC_EXPORT int platform_judge_device_model(void);
/* Fills mqtt_device_model: UCI mqtt_kpsm.mqtt_kpsm.device_type, or when that
   is empty or "unknown" the name of the model code. Returns 0. */
HC_EXPORT int platform_mib_init(void);
/* mqtt_device_model into out[HC_MODEL_LEN]. */
HC_EXPORT int platform_mib_get_pri_device_type(char *out);

/* The device's MAC, all forms from one source: UCI network.@device[0].macaddr
   when it is a MAC text, else the first line of /sys/class/net/br-lan/address.
   Each returns 0, or -1 (out empty) when there is none or out is null. */
/* Six groups joined by ':' into out[18], the digits as found. */
HC_EXPORT int get_device_mac(char *out);
/* The same in upper case, out[18]. */
HC_EXPORT int platform_get_device_mac_str(char *out);
/* 12 lower-case hex digits into out[13]. */
HC_EXPORT int platform_get_device_mac_str_stip(char *out);
/* The 6 bytes into out[6] (untouched on failure). */
HC_EXPORT int platform_mib_get_dev_mac(unsigned char *out);

/* The device id: the MD5 digest, as 32 lower-case hex digits, of the MAC's
   source text (preprocess_mac_str); at most size - 1 characters into out.
   0, or -1 without a MAC (out empty). */
HC_EXPORT int platform_get_device_id(char *out, int size);
/* One detail by number into out: 0 model name, 1 part-number type (chip
   configuration manager, UCI mqtt_kpsm device_pn_type, the model's fallback),
   2 device id, 3 the 6 MAC bytes, 4 software version, 5 hardware version,
   6 project id ("0" when unreadable), 7 vendor information, 8 serial number;
   out holds the width given above. 0; -1 for another number or a product
   command that cannot be run. */
HC_EXPORT int platform_mib_get_dev_detail_info(void *out, int data_type);
/* The cloud connection: -1 when mqtt_kpsm enable is 0 or missing (nothing
   written). Otherwise *enabled, server[64] (UCI addr; a cloud host name of
   the maker becomes "api.<name>", stored back), mac[13] (12 lower-case hex
   digits), device_id[64] and client_name[64] ("<mac>|<model>"); 0, or -1
   when the rewritten addr cannot be stored. */
HC_EXPORT int platform_mib_get_mqtt_info(int *enabled, char *server, char *mac, char *device_id, char *client_name);
/* The agent's properties: part-number type [32], MAC bytes [6], model [32],
   project id [32], group name [64], device class [8] ("ROUTER" for the
   router models, else "ONU"), status [8] ("binding" while /tmp/binding
   exists, else "online"), device id [33], serial number [64], software
   version [64], WAN IPv4 address [64] (empty when none). Also rewrites the
   debug file /tmp/mqtt_properties. Returns 0. */
HC_EXPORT int platform_get_mqtt_properties(char *pn_type, unsigned char *mac, char *model, char *project_id,
                                           char *group_name, char *device_class, char *status, char *device_id,
                                           char *serial_num, char *software_ver, char *wan_ip);
/* The answer to a local discovery request: model [32], port 8000, path [8]
   "/APPC", SSID [128] (wireless.default_radio1.ssid), MAC text [18] (upper
   case, also into mac_copy), unbound 1 while no account is bound, setup 1
   when a router model has been set up (factory tool or first login), part-
   number type [32]. reserved is not written. Every pointer must be given. */
HC_EXPORT int mqtt_ext_mib_discover_get(char *model, int *port, char *path, char *ssid, char *mac, int *unbound,
                                        int *setup, void *reserved, char *mac_copy, char *pn_type);
/* This router's UDP device record: every field but udp_device_type, which
   stays as the caller set it; both times 0. */
HC_EXPORT int platform_get_udp_device_info(udp_device_info *rec);
/* Seconds after boot. */
HC_EXPORT int platform_get_run_time_seconds(int *out);
/* The number in UCI custom.first_login.first_admin_login_flag; 0 when missing. */
HC_EXPORT int platform_delay_init(void);

/* ---- System and traffic statistics -------------------------------------- */
/* Percent of CPU time busy over one second (two /proc/stat samples; the
   call waits that second), in whole numbers; 1.0 when nothing was busy,
   0.0 when /proc/stat cannot be read. */
HC_EXPORT float get_cpu_usage(void);
/* MemAvailable of /proc/meminfo in kB, and the whole percent in use of the
   36 MB the status pages count with (0.0 when more is available). 0; -1
   with the defaults 10240 and 10.0 when it cannot be read (or a null
   pointer, then nothing is written). */
HC_EXPORT int get_memory_info(unsigned long *available, float *usage);
/* Whole seconds since boot from /proc/uptime; 0 when it cannot be opened,
   -1 when it holds no number. */
HC_EXPORT int get_uptime(void);
/* Script functions: {cpu_usage, memory_usage, memory_free, uptime}; the WAN
   port number as a text; the WAN transmit and receive rates; the 2.4 GHz
   receive and transmit, then the 5 GHz receive and transmit rates (KiB/s). */
HC_EXPORT int get_sys_info(struct lua_State *L);
HC_EXPORT int lua_get_wan_port(struct lua_State *L);
HC_EXPORT int platform_get_wan_speed(struct lua_State *L);
HC_EXPORT int platform_get_wlan_speed(struct lua_State *L);

/* ---- Router list, mesh role and address lookups ------------------------- */
/* 1 when the MAC text (12 hex digits, or 17 characters with ':' or '-')
   names a router of the mesh topology (em.topology_show), whatever the case
   of its digits; 0 otherwise, and for any other text. */
HC_EXPORT int judge_whether_is_slave_dev(const char *mac);
/* 0 without mesh (easymesh mesh_switch 0 or missing), else mesh_mode + 1:
   1 the controller, 2 an agent. */
HC_EXPORT int device_get_mesh_role(void);
/* *out = 0 for the controller, 1 otherwise; returns 0. */
HC_EXPORT int platform_get_udp_role(int *out);
/* 1 unless this router is a mesh agent (role 2). */
HC_EXPORT int platform_judge_whether_respone_discover_packet(void);
/* 5 for a mesh agent, else 4. */
HC_EXPORT int platform_get_mesh_status_detail(void);
/* 1 while /tmp/mesh_status reports "connected", else 0. */
HC_EXPORT int platform_judge_slaveDev_is_meshed(void);
/* The routers of the mesh into list (room for 8) and *count: without mesh,
   or when the topology names no other router, this router alone (its own
   upper-case MAC, count 1). device_mac as the topology reports it, upper
   case; device_ip the router's DHCP lease address, empty when none. 0, or
   -1 when the topology cannot be read (this router alone then). */
HC_EXPORT int platform_get_router_info(router_device_info *list, int *count);
/* The MAC text (out[18]) of the LAN client holding the IPv4 address, from the
   terminal manager (tmgr). 0, or -1 when it is not listed. */
HC_EXPORT int platform_get_device_mac_by_ipaddr(const char *ip, char *out);
/* *out = 1 once the router has been up for more than 120 s; returns 0. */
HC_EXPORT int platform_get_wlan_init_status(int *out);
/* The default route's gateway into out[16], empty when none; returns 0. */
HC_EXPORT int platform_get_gw_ip(char *out);
/* "br-lan" into out; returns 0. */
HC_EXPORT int platform_get_br_name(char *out);

/* ---- Feature settings readers and self-diagnosis ------------------------ */
/* Script functions: the firewall, IPTV and smart QoS settings as tables;
   whether a WAN connection holds a VLAN id (1, 0, -1 when the WAN service
   cannot be asked); the self-diagnosis (DNS delay, port speeds) of the last
   of its flags given. */
HC_EXPORT int get_firewall_info(struct lua_State *L);
HC_EXPORT int get_iptv_info(struct lua_State *L);
HC_EXPORT int get_qos_info(struct lua_State *L);
HC_EXPORT int lua_check_wan_vid_exists(struct lua_State *L);
HC_EXPORT int command_diagonsis(struct lua_State *L);

/* ---- WAN configuration -------------------------------------------------- */
/* Script: set_wan_cfg(type, values...) fills a WAN record and sends it to the
   agent as type 82. */
HC_EXPORT int set_wan_cfg(struct lua_State *L);
/* Applies a WAN record through the WAN service: adds the first connection
   when there is none, else replaces connection 1 (after a 3 s pause). 0 after
   the service call; -1 for a type other than "dhcp", "static" and "pppoe" or
   a connection object that would not fit; 1 when the service cannot be asked
   for its highest connection id. */
HC_EXPORT int platform_set_wan_cfg(platform_wan_cfg *cfg);

/* ---- IPTV and smart QoS settings ---------------------------------------- */
/* Scripts: lua_set_iptv_cfg(enable, vlan_mode, vlan_id, lan_port) and
   lua_set_smart_qos_cfg(enable) send the settings to the agent (types 80
   and 81). */
HC_EXPORT int lua_set_iptv_cfg(struct lua_State *L);
HC_EXPORT int lua_set_smart_qos_cfg(struct lua_State *L);
/* enable 1 creates the IPTV connection of the WAN service (bridged, marked
   "isIptvWan": 1, VLAN-tagged when vlan_mode is not 0, bound to LAN port
   lan_port, 1-12) or replaces the one there; enable 0 deletes it; any other
   value does nothing. Returns 1 (-1 only for an object longer than the
   service's callers have room for, which these values never make). */
HC_EXPORT int platform_set_iptv_cfg(int enable, int vlan_mode, int vlan_id, int lan_port);
/* Hands the setting to the smart_qos service: 0 when it took it, else -1. */
HC_EXPORT int platform_set_smart_qos_cfg(int enable, int mode);

/* ---- Firewall settings -------------------------------------------------- */
/* Script: set_firewall_cfg(level, prevent_dos, smart_prevent, drop_invalid,
   send_icmp_redirects, rfc1918_filter, dns_anti_fraud, reverse_path_filter)
   writes the options given, then has the services reloaded (by the agent,
   type 83, or locally when it is not there). */
HC_EXPORT int set_firewall_cfg(struct lua_State *L);

/* ---- Reboot, restore and firmware installation -------------------------- */
/* Script functions cmd_reboot and cmd_restore: ask the agent (types 2, 3);
   without it, reboot or restore here. No values. */
HC_EXPORT int command_reboot(struct lua_State *L);
HC_EXPORT int command_restore(struct lua_State *L);
/* sysconf --factory, then reboot; returns 0. */
HC_EXPORT int platform_device_reset(void);
/* Stops swanctl, easycwmpd and TMgr and drops the page cache; returns 0. */
HC_EXPORT int platform_kill_process(void);
/* Installs /var/tmp/upgrade.bin (header stripped, tested, then handed to
   sysupgrade). 0 when installed or when /tmp/upgrade_flag shows another
   installation running; -1 otherwise (after a failed test or installation
   the image is deleted and the stopped services are started again). */
HC_EXPORT int platform_upgrade_handle(void);
/* Downloads url into /var/tmp/upgrade.bin (curl -k, 900 s at most) and
   stores the seconds it took in *elapsed. 0 when curl succeeded and the file
   exists; -1 otherwise, and for a URL that is empty, begins with '-' or holds
   a control character (nothing runs; *elapsed = 0). */
HC_EXPORT int platfrom_download_file_by_http(const char *url, int64_t *elapsed);
/* Downloads ftp://user:password@host_path into /var/tmp/ (the file keeps its
   remote name) and stores the seconds taken. Results and refused values as
   for the HTTP download; user and password may be empty. */
HC_EXPORT int platfrom_download_file_by_ftp(const char *host_path, int64_t *elapsed, const char *user,
                                            const char *password);
/* "<br-lan IPv4>/../var/tmp/upgrade.bin" into buf (cut to size - 1): where
   mesh peers fetch the image from this router. 0, or -1 for a null buffer. */
HC_EXPORT int platfrom_get_ftp_download_path(char *buf, int size);
/* *out = 180, the installation time announced for this router; 0 or -1. */
HC_EXPORT int platform_get_upgrade_time(uint16_t *out);
/* 1: orba_upgrade status "download_success", 0: "download_timeout" (with
   their messages); other values change nothing. 0, or -1 when the options
   cannot be written. */
HC_EXPORT int platform_set_orba_upgrade_status(int status);

/* ---- Mesh device upgrade and discovery ---------------------------------- */
/* Script functions. upgrade_devices(list1, ..., list5): item n of each
   '|'-separated list forms router entry n of one upgrade event (type 50).
   get_upgrade_info(): the agent's download status per router (type 53).
   get_slave_device_discover_info_list(): the devices found by UDP discovery
   (type 62). upgrade_slave_udp_device_info() and
   sync_project_id_to_slave_device(): ask the agent to refresh them (63) and
   to push the project id to them (64). */
HC_EXPORT int upgrade_devices(struct lua_State *L);
HC_EXPORT int get_upgrade_info(struct lua_State *L);
HC_EXPORT int get_slave_device_discover_info_list(struct lua_State *L);
HC_EXPORT int upgrade_slave_udp_device_info(struct lua_State *L);
HC_EXPORT int sync_project_id_to_slave_device(struct lua_State *L);
/* The renderers write {"upgrade_info":{"<key>":{"mac":"<12 hex digits>",
   "download_status":"<text>","upgrade_time":"<seconds>"},...}} into out,
   which must hold 1024 bytes: only whole entries that fit in 1023
   characters with the closing braces are written (what is dropped is
   logged), and out is always terminated. An entry whose MAC is not 12 hex
   digits or 17 characters of hex digits and separators is left out. Both
   return 0, or -1 when memory runs out or a pointer is null (out is then
   "" when given).
   The status list: entries of status 3 to 7 keyed by their list position,
   upgrade_time 77. */
HC_EXPORT int get_upgrade_info_string(char *out, const upgrade_deivce_param_info *list);
/* An upgrade event: every MAC of the entries' space-separated MAC lists,
   keyed from 0, "DOWNLOAD_ING", upgrade_time 180. */
HC_EXPORT int get_upgrade_info_downloading_string(char *out, const upgrade_event_info *event);

/* ---- Cloud binding and project id --------------------------------------- */
/* The binding lives in UCI mqtt_kpsm.mqtt_kpsm (enable, addr, mqttBindUserId,
   timestamp, groupname, mqttBindTopic, bind_status, project_id). */
/* Script mqtt_user_mng(state, server, user id, time stamp, group name,
   topic): "success", "network error" or "bind failed". */
HC_EXPORT int platform_lua_bind_mqtt_user_mng(struct lua_State *L);
/* Asks the agent to bind (type 0 with the texts, each cut to its field) or,
   with bind 0, to unbind (type 1, all zero). 0 or -1. */
HC_EXPORT int mqtt_ext_client_bind_cfg(int bind, const char *server, const char *user_id, const char *timestamp,
                                       const char *group_name, const char *topic);
/* Stores a binding (the agent's answer to type 0): enable "1" when bind is
   not 0, then addr, mqttBindUserId, timestamp, groupname, mqttBindTopic and
   bind_status "binding". A server that is one of the maker's cloud host
   names becomes "api.<name>", in server[64] too. 0, or -1 at the first
   failed write. */
HC_EXPORT int platform_mib_bind_cfg(int bind, char *server, char *user_id, char *timestamp, char *group_name,
                                    char *topic);
/* mqttBindUserId, timestamp and groupname into 64-byte buffers; returns 0. */
HC_EXPORT int platform_mib_get_bind_cfg(char *user_id, char *timestamp, char *group_name);
/* Clears mqttBindUserId; returns 0. */
HC_EXPORT int platform_mib_unbind_cfg(void);
/* Sets bind_status; 0 or -1. */
HC_EXPORT int platform_mib_bind_status_set(const char *status);
/* project_id into out (at most size - 1 characters); 0 or -1. */
HC_EXPORT int platform_mib_get_project_id(char *out, int size);
/* Sets project_id: 1; -1 for a null or empty id or a failed write. */
HC_EXPORT int platform_set_project_id(const char *id);
/* *out = 1 when enable begins with "1", else 0; returns 0, -1 when the option
   cannot be read. */
HC_EXPORT int platform_mib_get_mqtt_status(int *out);

/* ---- Pairing, WPS and mesh agents --------------------------------------- */
/* Script functions (MACs as 12 hex digits): get_scan_result_table() lists
   the routers the agent scanned (type 20) and stops advertising this one;
   cmd_pair(mac) adds one as a mesh agent (type 21); get_pair_result_table()
   reports the pairing (type 23); set_del_device(mac) removes an agent (24). */
HC_EXPORT int get_scan_result_table(struct lua_State *L);
HC_EXPORT int get_pair_result_table(struct lua_State *L);
HC_EXPORT int cmd_pair(struct lua_State *L);
HC_EXPORT int set_del_device(struct lua_State *L);
/* The agent's scan result into buf: 0 (a late reply lists no agents), -1
   when the request fails or more than 16 agents are announced. */
HC_EXPORT int platform_get_scan_result(scan_result_info *buf);
/* Types 21 and 24 with a MAC text "aa:bb:cc:dd:ee:ff" (at most 17
   characters are sent): 0, or -1. Deleting waits 3 s once the agent took it. */
HC_EXPORT int platform_add_new_agent(const char *mac);
HC_EXPORT int platform_del_agent(const char *mac);
/* The pair result: status (8 bytes) "pairing", "success", "timeout" or
   "failed", "timeout" also when the agent cannot be asked; mac (18 bytes)
   the router's MAC as received, cut to 17 characters, in lower case and
   without separators when 17 long. 0, or -1 when the request failed. */
HC_EXPORT int platform_get_pair_result(char *mac, char *status);
/* Starts WPS through the mesh service; returns the command's exit status. */
HC_EXPORT int platform_pair_trigger_wps(int controller);
/* /tmp/wps_status: 0 under way (also when unreadable), 1 success, 2 failed. */
HC_EXPORT int platform_read_wps_status(void);
/* The WPS outcome for the router with that MAC text: 1 when it is in the
   mesh topology or hostapd reports success, 0 while WPS runs or hostapd
   cannot tell, 2 otherwise; success and failure are recorded in
   /tmp/wps_status. */
HC_EXPORT int get_wps_status(const char *mac);
/* The 5 GHz SSID into ssid (a 32-byte field, NUL-padded: an SSID of 32
   bytes fills it without a NUL) and the 6 bytes of vap8's MAC. */
HC_EXPORT int platform_get_wlan_ssid(char *ssid, unsigned char *mac);
/* Puts the 50 bytes of data in a vendor element of the 2.4 GHz beacons
   (OUI 50-6F-9A, type 0x16) and persists it; returns 0. */
HC_EXPORT int platform_pair_wlan_set_vendor_tag(const unsigned char *data);

/* ---- Channel scan and optimisation -------------------------------------- */
/* scaning_run_flag: 1 while a plain channel scan runs. Other threads change
   it: read it with __atomic_load_n. */
HC_EXPORT extern unsigned char scaning_run_flag;
/* Script functions wlan_update_channel_quality_info and optimize_channel:
   ask the agent for a scan (type 100). No values. */
HC_EXPORT int wlan_update_channel_quality_info(struct lua_State *L);
HC_EXPORT int optimize_channel(struct lua_State *L);
/* Starts a plain scan on a detached thread unless one runs or the last one
   started less than 60 s ago. 0 when started or skipped, -1 when the thread
   cannot be created or detached. */
HC_EXPORT int update_chan_quality_thread_create(void);
/* Starts an optimising scan unless a plain one runs; results as above. */
HC_EXPORT int optimize_chan_quality_thread_create(void);
/* Scans both radios in the given mode (low byte: 0 plain, 1 optimising)
   and clears scaning_run_flag; returns 0. Blocks for 8 s or more. */
HC_EXPORT int platform_scan_channel_run(int mode);

#ifdef __cplusplus
}
#endif

#endif
