// Who this router is, as the cloud agent tells the cloud and the mesh: MAC,
// device id, model, versions, project and binding facts. Every getter reads
// the device's state afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostcall/core/ident_scan.h"
#include "hostcall/include/hostcall.h"

namespace hc {

// The device's MAC, from one source: UCI network.@device[0].macaddr when it
// is a MAC text, else the first line of /sys/class/net/br-lan/address.
// text receives six groups joined by ':' (17 characters and a NUL), the
// digits in the case found; mac, when not null, the bytes. 0, or -1 (logged)
// when neither source holds a MAC.
int device_mac(char (&text)[18], uint8_t *mac = nullptr);

// The device id: 32 lower-case hex digits, the MD5 digest of the MAC's
// source text (preprocess_mac_str). 0, or -1 (out empty) without a MAC.
int device_id(char (&out)[33]);

// The model of /etc/hi_version, read on every call.
const ModelInfo &current_model();
inline bool is_router_model(int code) { return code == 0 || code == 3 || code == 4 || code == 5; }

// Fills mqtt_device_model: UCI mqtt_kpsm.mqtt_kpsm.device_type, or when that
// is empty or "unknown" the model name of the current model (left as it is
// when the version file cannot be read).
void mib_init();

// The device details the agent asks for by number.
enum DetailType {
    kDetailModel = 0,
    kDetailPnType = 1,
    kDetailDeviceId = 2,
    kDetailMac = 3,
    kDetailSoftwareVersion = 4,
    kDetailHardwareVersion = 5,
    kDetailProjectId = 6,
    kDetailVendorInfo = 7,
    kDetailSerialNumber = 8,
};
// The bytes each detail fills (a text's NUL included), as the agent's buffers hold.
std::size_t detail_size(int type);
// One detail into out (detail_size(type) bytes; the 6 MAC bytes for
// kDetailMac). 0; -1 (logged) for a type outside 0-8 or a command that
// cannot be run. A part-number type is left unwritten when no source and no
// model gives one.
int dev_detail(int type, void *out);

// The router's IPv4 address as the cloud sees it: the first active Internet
// connection of the WAN service with an address, else the bridge-mode DHCP
// client's interface, else /tmp/lan_dhcpc_ip.txt; empty when none holds a
// usable address.
void wan_ipv4_address(char (&out)[64]);

// What platform_mib_get_mqtt_info hands the agent for its cloud connection.
struct MqttInfo {
    int enabled;      // mqtt_kpsm.mqtt_kpsm.enable
    char server[64];  // addr, a cloud host name rewritten to its "api." form (and stored so)
    char mac[13];     // 12 lower-case hex digits
    char device_id[64];
    char client_name[64];  // "<mac>|<model>"
};
// 0; -1 when cloud management is off (nothing filled), when the rewritten
// server cannot be stored (logged) or when there is no MAC.
int read_mqtt_info(MqttInfo &info);

// The agent's properties (platform_get_mqtt_properties). Reading them also
// rewrites the debug file /tmp/mqtt_properties.
struct MqttProperties {
    char pn_type[32];
    uint8_t mac[6];
    char model[32];
    char project_id[32];
    char group_name[64];
    char device_class[8];  // "ROUTER" or "ONU"
    char status[8];        // "binding" while /tmp/binding exists, else "online"
    char device_id[33];
    char serial_num[64];
    char software_ver[64];
    char wan_ip[64];
};
void read_mqtt_properties(MqttProperties &p);

// The answer to a local discovery request (mqtt_ext_mib_discover_get).
struct Discovery {
    char model[32];
    int port;        // 8000
    char path[8];    // "/APPC"
    char ssid[128];  // wireless.default_radio1.ssid
    char mac[18];    // upper case, with colons
    int unbound;     // 1 while mqttBindUserId is empty
    int setup;       // the router was set up (factory tool or first login)
    char pn_type[32];
};
void read_discovery(Discovery &d);

// The local UDP device record: every field but the device type byte, which
// stays as the caller set it; both times 0.
void fill_udp_device(udp_device_info &rec);

}  // namespace hc
