// Cloud binding and project id for the cloud agent (UCI mqtt_kpsm.mqtt_kpsm).
#include <cstring>

#include "hostcall/core/binding.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"
#include "platform/zkuci.h"

using hc::kKpsm;

extern "C" {

int mqtt_ext_client_bind_cfg(int bind, const char *server, const char *user_id, const char *timestamp,
                             const char *group_name, const char *topic)
{
    return hc::send_bind_cfg(bind, {server, user_id, timestamp, group_name, topic});
}

int platform_mib_bind_cfg(int bind, char *server, char *user_id, char *timestamp, char *group_name, char *topic)
{
    return hc::store_binding(bind, server, {server, user_id, timestamp, group_name, topic});
}

int platform_mib_get_bind_cfg(char *user_id, char *timestamp, char *group_name)
{
    if (!user_id || !timestamp || !group_name) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char v[3][64] = {};
    zkuci_get_more_options(1, kKpsm, kKpsm, 9, "mqttBindUserId", v[0], sizeof v[0], "timestamp", v[1], sizeof v[1],
                           "groupname", v[2], sizeof v[2]);
    std::memcpy(user_id, v[0], sizeof v[0]);
    std::memcpy(timestamp, v[1], sizeof v[1]);
    std::memcpy(group_name, v[2], sizeof v[2]);
    return 0;
}

int platform_mib_unbind_cfg(void)
{
    zkuci_set(kKpsm, kKpsm, "mqttBindUserId", "");
    return 0;
}

int platform_mib_bind_status_set(const char *status)
{
    if (!status) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::bind_status_set(status);
}

int platform_mib_get_project_id(char *out, int size)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    if (size <= 0) return -1;
    return hc::project_id(out, static_cast<std::size_t>(size));
}

int platform_set_project_id(const char *id)
{
    if (!id || !*id) return -1;
    const int rc = zkuci_set(kKpsm, kKpsm, "project_id", id);
    if (rc != 0) {
        HC_ERR("zkuci_set %s %s %s failed, ret=%d\r\n", kKpsm, "project_id", id, rc);
        return -1;
    }
    return 1;
}

int platform_mib_get_mqtt_status(int *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    char enable[8] = "";
    if (zkuci_get(kKpsm, kKpsm, "enable", enable, sizeof enable) != 0) {
        HC_ERR("zkuci_get %s %s %s failed\r\n", kKpsm, kKpsm, "enable");
        return -1;
    }
    *out = enable[0] == '1' ? 1 : 0;
    return 0;
}

}  // extern "C"
