// Device identity and agent properties for the cloud agent.
#include <cstring>

#include "hostcall/core/identity.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

extern "C" {

int get_device_mac(char *out)
{
    if (!out) {
        HC_ERR("Invalid input parameters\r\n");
        return -1;
    }
    char text[18];
    int rc = hc::device_mac(text);
    std::memcpy(out, text, sizeof text);
    return rc;
}

int platform_get_device_mac_str(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char text[18];
    int rc = hc::device_mac(text);
    str_to_upper(text);
    std::memcpy(out, text, sizeof text);
    return rc;
}

int platform_get_device_mac_str_stip(char *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char text[18];
    int rc = hc::device_mac(text);
    mac_str_strip_separater(text);
    str_to_lower(text);
    std::memcpy(out, text, 13);
    return rc;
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

}  // extern "C"
