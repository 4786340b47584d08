// Pairing, WPS and the mesh agents as the cloud agent drives them.
#include <cstdio>
#include <cstring>

#include "hostcall/core/log.h"
#include "hostcall/core/pairing.h"
#include "hostcall/include/hostcall.h"

int platform_get_scan_result(scan_result_info *buf)
{
    if (!buf) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::get_scan_result(*buf);
}

int platform_add_new_agent(const char *mac)
{
    if (!mac || hc::add_agent(mac) != 0) {
        std::printf("%s %d\n", __func__, __LINE__);
        return -1;
    }
    return 0;
}

int platform_get_pair_result(char *mac, char *status)
{
    if (!mac || !status) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char m[18], s[8];
    const int rc = hc::get_pair_result(m, s);
    std::memcpy(mac, m, std::strlen(m) + 1);
    std::memcpy(status, s, std::strlen(s) + 1);
    return rc;
}

int platform_del_agent(const char *mac)
{
    if (!mac) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::del_agent(mac);
}

int platform_pair_trigger_wps(int controller) { return hc::trigger_wps(controller != 0); }

int platform_read_wps_status(void) { return hc::read_wps_status(); }

int get_wps_status(const char *mac) { return hc::wps_status(mac); }

int platform_get_wlan_ssid(char *ssid, unsigned char *mac)
{
    if (!ssid || !mac) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char s[hc::kSsidMax + 1];
    uint8_t m[6];
    hc::wlan_ssid(s, m);
    // The agent's field holds 32 bytes: a shorter SSID is NUL-padded, a
    // 32-byte one fills it whole.
    std::strncpy(ssid, s, hc::kSsidMax);
    std::memcpy(mac, m, sizeof m);
    return 0;
}

int platform_pair_wlan_set_vendor_tag(const unsigned char *data)
{
    if (!data) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    hc::set_vendor_element(data);
    return 0;
}
