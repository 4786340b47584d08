// Device identity and agent properties for the cloud agent.
#include <cstring>

#include "hostcall/core/identity.h"
#include "hostcall/core/log.h"
#include "hostcall/core/values.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"

namespace {

enum class MacForm { as_found, upper, stripped };

// One text form of the device's MAC into out (18 bytes, 13 stripped).
int mac_form(char *out, MacForm form)
{
    char text[18] = "";
    const int rc = hc::device_mac(text);
    if (form == MacForm::upper) str_to_upper(text);
    if (form == MacForm::stripped) {
        mac_str_strip_separater(text);
        str_to_lower(text);
    }
    std::memcpy(out, text, form == MacForm::stripped ? 13 : sizeof text);
    return rc;
}

}  // namespace

extern "C" {

int get_device_mac(char *out)
{
    if (!out) {
        HC_ERR("Invalid input parameters\r\n");
        return -1;
    }
    return mac_form(out, MacForm::as_found);
}

int platform_get_device_mac_str(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return mac_form(out, MacForm::upper);
}

int platform_get_device_mac_str_stip(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return mac_form(out, MacForm::stripped);
}

int platform_mib_get_dev_mac(unsigned char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char text[18];
    return hc::device_mac(text, out);
}

int platform_judge_device_model(void) { return hc::current_model().code; }

int platform_mib_init(void)
{
    hc::mib_init();
    return 0;
}

int platform_mib_get_pri_device_type(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::dev_detail(hc::kDetailModel, out);
}

int platform_get_device_id(char *out, int size)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\r\n");
        return -1;
    }
    if (size <= 0) return -1;
    char id[33];
    const int rc = hc::device_id(id);
    platform::fixed_copy(out, static_cast<std::size_t>(size), id);
    return rc;
}

int platform_mib_get_dev_detail_info(void *out, int data_type)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::dev_detail(data_type, out);
}

int platform_mib_get_mqtt_info(int *enabled, char *server, char *mac, char *device_id, char *client_name)
{
    if (!enabled || !server || !mac || !device_id || !client_name) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    hc::MqttInfo info;
    const int rc = hc::read_mqtt_info(info);
    if (info.enabled == 0) return -1;
    *enabled = info.enabled;
    std::memcpy(server, info.server, sizeof info.server);
    if (rc != 0) return rc;
    std::memcpy(mac, info.mac, sizeof info.mac);
    std::memcpy(device_id, info.device_id, sizeof info.device_id);
    std::memcpy(client_name, info.client_name, sizeof info.client_name);
    return 0;
}

int platform_get_mqtt_properties(char *pn_type, unsigned char *mac, char *model, char *project_id, char *group_name,
                                 char *device_class, char *status, char *device_id, char *serial_num,
                                 char *software_ver, char *wan_ip)
{
    if (!pn_type || !mac || !model || !project_id || !group_name || !device_class || !status || !device_id ||
        !serial_num || !software_ver || !wan_ip) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    hc::MqttProperties p;
    hc::read_mqtt_properties(p);
    std::memcpy(pn_type, p.pn_type, sizeof p.pn_type);
    std::memcpy(mac, p.mac, sizeof p.mac);
    std::memcpy(model, p.model, sizeof p.model);
    std::memcpy(project_id, p.project_id, sizeof p.project_id);
    std::memcpy(group_name, p.group_name, sizeof p.group_name);
    std::memcpy(device_class, p.device_class, sizeof p.device_class);
    std::memcpy(status, p.status, sizeof p.status);
    std::memcpy(device_id, p.device_id, sizeof p.device_id);
    std::memcpy(serial_num, p.serial_num, sizeof p.serial_num);
    std::memcpy(software_ver, p.software_ver, sizeof p.software_ver);
    std::memcpy(wan_ip, p.wan_ip, sizeof p.wan_ip);
    return 0;
}

int mqtt_ext_mib_discover_get(char *model, int *port, char *path, char *ssid, char *mac, int *unbound, int *setup,
                              void *reserved, char *mac_copy, char *pn_type)
{
    if (!model || !port || !path || !ssid || !mac || !unbound || !setup || !reserved || !mac_copy || !pn_type) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    HC_DEBUG("=====================> Enter %s\n", __func__);
    hc::Discovery d;
    hc::read_discovery(d);
    std::memcpy(model, d.model, sizeof d.model);
    *port = d.port;
    std::memcpy(path, d.path, sizeof d.path);
    std::memcpy(ssid, d.ssid, sizeof d.ssid);
    std::memcpy(mac, d.mac, sizeof d.mac);
    std::memcpy(mac_copy, d.mac, sizeof d.mac);
    *unbound = d.unbound;
    *setup = d.setup;
    std::memcpy(pn_type, d.pn_type, sizeof d.pn_type);
    HC_DEBUG("<==================EXIT %s\n", __func__);
    return 0;
}

int platform_get_udp_device_info(udp_device_info *rec)
{
    if (!rec) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    hc::fill_udp_device(*rec);
    return 0;
}

int platform_get_run_time_seconds(int *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    long up = 0;
    if (get_router_uptime_sec(&up) != 0) return -1;
    *out = static_cast<int>(up);
    return 0;
}

int platform_delay_init(void) { return hc::uci_number("custom", "first_login", "first_admin_login_flag", 4, 0); }

}  // extern "C"
