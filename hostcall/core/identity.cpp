#include "hostcall/core/identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "hostcall/core/binding.h"
#include "hostcall/core/command.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/core/values.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"
#include "platform/syswan.h"
#include "platform/ubus_call.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kBridgeAddress = "/sys/class/net/br-lan/address";
constexpr const char *kDetailFunc = "platform_mib_get_dev_detail_info";
constexpr const char *kVendorInfo = "ROUTER-ZELKver";

// A value the configuration manager or UCI holds for real.
bool known(const char *v) { return v[0] && std::strcmp(v, "unknown") != 0; }

// Part-number type: the chip configuration manager's, else UCI's, else the
// model's fallback; false when none gives one.
bool pn_type(char (&out)[32])
{
    char v[32] = "";
    if (zkuci_get_hi_cfm("sysinfo", "sysinfo", "zkt_device_pn_type", v, sizeof v) == 0 && known(v)) {
        platform::fixed_copy(out, v);
        return true;
    }
    v[0] = '\0';
    if (zkuci_get(kKpsm, kKpsm, "device_pn_type", v, sizeof v) == 0 && known(v)) {
        platform::fixed_copy(out, v);
        return true;
    }
    const ModelInfo &m = current_model();
    if (!m.pn_type) return false;
    platform::fixed_copy(out, m.pn_type);
    return true;
}

}  // namespace

int device_mac(char (&text)[18], uint8_t *mac)
{
    text[0] = '\0';
    // Read wider than a MAC so a longer value is refused, not cut into one.
    char uci[64] = "";
    if (zkuci_get("network", "@device[0]", "macaddr", uci, sizeof uci) == 0 && mac_text_with_colons(uci, text)) {
        parse_mac_text(text, mac);
        return 0;
    }
    char line[64];
    if (!read_first_line(kBridgeAddress, line, sizeof line)) {
        if (path_exists(kBridgeAddress)) HC_ERR_IN("get_device_mac", "Failed to read from file %s\r\n", kBridgeAddress);
        else HC_ERR_IN("get_device_mac", "Failed to open file %s\r\n", kBridgeAddress);
        return -1;
    }
    if (!mac_text_with_colons(line, text)) {
        HC_ERR_IN("get_device_mac", "No MAC address found in file %s\r\n", kBridgeAddress);
        return -1;
    }
    parse_mac_text(text, mac);
    return 0;
}

int device_id(char (&out)[33])
{
    out[0] = '\0';
    char text[18];
    uint8_t mac[6];
    if (device_mac(text, mac) != 0) return -1;
    char source[22];
    const int len = preprocess_mac_str(mac, source);
    uint8_t digest[16];
    if (compute_md5(reinterpret_cast<const uint8_t *>(source), static_cast<std::size_t>(len), digest) != 0) return -1;
    md5_to_str(digest, out);
    return 0;
}

const ModelInfo &current_model()
{
    char text[4096];
    const long n = read_file("/etc/hi_version", text, sizeof text);
    char product[64];
    if (n < 0 || !product_name(std::string_view(text, static_cast<std::size_t>(n)), product, sizeof product))
        return model_for_code(-1);
    return model_for_product(product);
}

void mib_init()
{
    // A missing option leaves the name in use, as before.
    zkuci_get(kKpsm, kKpsm, "device_type", mqtt_device_model, sizeof mqtt_device_model);
    mqtt_device_model[sizeof mqtt_device_model - 1] = '\0';
    if (known(mqtt_device_model)) return;
    const ModelInfo &m = current_model();
    if (m.name) platform::fixed_copy(mqtt_device_model, m.name);
}

std::size_t detail_size(int type)
{
    switch (type) {
    case kDetailModel: return sizeof mqtt_device_model;
    case kDetailPnType: return 32;
    case kDetailDeviceId: return 33;
    case kDetailMac: return 6;
    case kDetailSoftwareVersion:
    case kDetailHardwareVersion:
    case kDetailSerialNumber: return 64;
    case kDetailProjectId: return 32;
    case kDetailVendorInfo: return 48;
    default: return 0;
    }
}

int dev_detail(int type, void *out)
{
    char *text = static_cast<char *>(out);
    switch (type) {
    case kDetailModel: platform::fixed_copy(text, detail_size(type), platform::fixed_view(mqtt_device_model)); return 0;
    case kDetailPnType: {
        char pn[32];
        if (pn_type(pn)) platform::fixed_copy(text, sizeof pn, pn);
        return 0;
    }
    case kDetailDeviceId: {
        char id[33] = "";
        device_id(id);
        std::memcpy(text, id, sizeof id);
        return 0;
    }
    case kDetailMac: {
        char mac[18];
        uint8_t bytes[6] = {};
        device_mac(mac, bytes);
        std::memcpy(out, bytes, sizeof bytes);
        return 0;
    }
    case kDetailSoftwareVersion: {
        // /usr/bin/zkproduct report version | awk -F'=' '{print $2}'
        char v[64] = "";
        if (read_command_line({"/usr/bin/zkproduct", "report", "version"}, v, sizeof v, {.sep = "=", .field = 2}) !=
            0) {
            std::perror("popen failed");
            return -1;
        }
        std::memcpy(text, v, sizeof v);
        return 0;
    }
    case kDetailHardwareVersion:
    case kDetailSerialNumber: {
        const char *what = type == kDetailHardwareVersion ? "hwver" : "gponsn";
        char v[64] = "";
        if (read_command_line({"zkproduct", "config", what}, v, sizeof v) != 0) {
            HC_ERR_IN(kDetailFunc, "Failed to run command:zkproduct config %s\r\n", what);
            return -1;
        }
        std::memcpy(text, v, sizeof v);
        return 0;
    }
    case kDetailProjectId: {
        char id[32] = "";
        if (project_id(id, sizeof id) != 0) platform::fixed_copy(id, "0");
        std::memcpy(text, id, sizeof id);
        return 0;
    }
    case kDetailVendorInfo: platform::fixed_copy(text, detail_size(type), kVendorInfo); return 0;
    default: HC_ERR_IN(kDetailFunc, "Error device info data_type = %d\r\n", type); return -1;
    }
}

void wan_ipv4_address(char (&out)[64])
{
    out[0] = '\0';
    char ip[16];
    platform::Buffer text;
    platform::syswan::all(&text);
    // Out of memory: that source is skipped, logged.
    if (!text.ok()) HC_ERR_IN("platform_get_mqtt_properties", "Out of memory for the WAN service's connections\r\n");
    if (text.ok() && wan_address_from_connections(text.view().substr(0, 16383), ip)) {
        platform::fixed_copy(out, ip);
        return;
    }
    platform::UbusCallOptions opt;
    opt.max_output = 8191;
    platform::ubus_call("network.interface.lan_dhcpc", "status", nullptr, &text, opt);
    if (!text.ok()) HC_ERR_IN("platform_get_mqtt_properties", "Out of memory for the bridge client's status\r\n");
    if (text.ok() && wan_address_from_lan_dhcpc(text.view(), ip)) {
        platform::fixed_copy(out, ip);
        return;
    }
    // Read wider than an address, so a longer line is refused, not cut into one.
    char line[64];
    if (read_first_line("/tmp/lan_dhcpc_ip.txt", line, sizeof line) && usable_ipv4(line))
        platform::fixed_copy(out, line);
}

int read_mqtt_info(MqttInfo &info)
{
    std::memset(&info, 0, sizeof info);
    char enable[8] = "";
    if (zkuci_get(kKpsm, kKpsm, "enable", enable, sizeof enable) != 0 || leading_int(enable) == 0) return -1;
    info.enabled = leading_int(enable);
    zkuci_get(kKpsm, kKpsm, "addr", info.server, sizeof info.server);
    char api[64];
    if (cloud_api_host(info.server, api)) {
        platform::fixed_copy(info.server, api);
        if (zkuci_set(kKpsm, kKpsm, "addr", api) != 0) {
            HC_ERR_IN("platform_mib_get_mqtt_info", "zkuci_set %s %s %s failed\r\n", kKpsm, "addr", api);
            return -1;
        }
    }
    char text[18];
    uint8_t m[6];
    if (device_mac(text, m) != 0) return -1;
    mac_hex12(m, info.mac);
    char id[33];
    device_id(id);
    platform::fixed_copy(info.device_id, id);
    const std::string_view model = platform::fixed_view(mqtt_device_model);
    std::snprintf(info.client_name, sizeof info.client_name, "%s|%.*s", info.mac, static_cast<int>(model.size()),
                  model.data());
    return 0;
}

void read_mqtt_properties(MqttProperties &p)
{
    std::memset(&p, 0, sizeof p);
    dev_detail(kDetailPnType, p.pn_type);
    dev_detail(kDetailMac, p.mac);
    dev_detail(kDetailModel, p.model);
    dev_detail(kDetailProjectId, p.project_id);
    dev_detail(kDetailDeviceId, p.device_id);
    dev_detail(kDetailSerialNumber, p.serial_num);
    dev_detail(kDetailSoftwareVersion, p.software_ver);
    wan_ipv4_address(p.wan_ip);
    platform::fixed_copy(p.device_class, is_router_model(current_model().code) ? "ROUTER" : "ONU");
    char bind_status[32] = "";
    zkuci_get_more_options(1, kKpsm, kKpsm, 6, "bind_status", bind_status, sizeof bind_status, "groupname",
                           p.group_name, sizeof p.group_name);
    if (std::strcmp(bind_status, "online") != 0 && std::strcmp(bind_status, "binding") != 0)
        HC_ERR_IN("platform_get_mqtt_properties", "Get bind_status failed, change to online, groupe_name is %s\r\n",
                  p.group_name);
    platform::fixed_copy(p.status, path_exists("/tmp/binding") ? "binding" : "online");

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const uint8_t *m = p.mac;
    char text[1024];
    const int n = std::snprintf(
        text, sizeof text,
        "=== MQTT Properties Debug Info === [%s]\ndevice_pn_type: %s\nmac: %02x%02x%02x%02x%02x%02x\nmodel: %s\n"
        "project_id: %s\ngroup_name: %s\ndevice_class: %s\nstatus: %s\ndevice_id: %s\nserial_num: %s\n"
        "software_ver: %s\nwan_ip: %s\nbind_status: %s\n===============================\n",
        stamp, p.pn_type, m[0], m[1], m[2], m[3], m[4], m[5], p.model, p.project_id, p.group_name, p.device_class,
        p.status, p.device_id, p.serial_num, p.software_ver, p.wan_ip, p.status);
    if (n > 0)
        write_tmp_file("/tmp/mqtt_properties", std::string_view(text, std::min<std::size_t>(n, sizeof text - 1)));
}

void read_discovery(Discovery &d)
{
    std::memset(&d, 0, sizeof d);
    platform::fixed_copy(d.model, platform::fixed_view(mqtt_device_model));
    d.port = 8000;
    platform::fixed_copy(d.path, "/APPC");
    zkuci_get("wireless", "default_radio1", "ssid", d.ssid, sizeof d.ssid);
    char user[64] = "";
    zkuci_get(kKpsm, kKpsm, "mqttBindUserId", user, sizeof user);
    d.unbound = user[0] ? 0 : 1;
    device_mac(d.mac);
    str_to_upper(d.mac);
    dev_detail(kDetailPnType, d.pn_type);
    if (is_router_model(current_model().code))
        d.setup = read_command_int({"zkproduct", "factory"}) != 0 ||
                  uci_number("custom", "first_login", "first_admin_login_flag", 32, 0) != 0;
}

void fill_udp_device(udp_device_info &rec)
{
    // Each detail through a buffer of its own width, then cut to the record's field.
    struct {
        int type;
        char *field;
        std::size_t width;
    } const texts[] = {
        {kDetailSoftwareVersion, rec.software_version, sizeof rec.software_version},
        {kDetailHardwareVersion, rec.hardware_version, sizeof rec.hardware_version},
        {kDetailModel, rec.customer_model, sizeof rec.customer_model},
        {kDetailPnType, rec.device_pn_type, sizeof rec.device_pn_type},
        {kDetailVendorInfo, rec.vendor_info, sizeof rec.vendor_info},
        {kDetailProjectId, rec.project_id, sizeof rec.project_id},
    };
    for (const auto &t : texts) {
        char text[64] = "";
        dev_detail(t.type, text);
        platform::fixed_copy(t.field, t.width, text);
    }
    uint8_t mac[6] = {};
    dev_detail(kDetailMac, mac);
    std::memcpy(rec.mac, mac, sizeof mac);
    platform::fixed_copy(rec.pri_model, sizeof rec.pri_model, platform::fixed_view(mqtt_device_model));
    rec.info_update_time_seconds = 0;
    rec.run_time_seconds = 0;
}

}  // namespace hc
