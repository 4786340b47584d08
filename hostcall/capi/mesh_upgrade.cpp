// The agent's JSON renderers of the upgrade status.
#include "hostcall/core/mesh_upgrade.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

int get_upgrade_info_string(char *out, const upgrade_deivce_param_info *list)
{
    if (!out || !list) {
        HC_ERR("The input parameter is NULL\r\n");
        if (out) out[0] = '\0';
        return -1;
    }
    return hc::render_upgrade_info(out, *list);
}

int get_upgrade_info_downloading_string(char *out, const upgrade_event_info *event)
{
    if (!out || !event) {
        HC_ERR("The input parameter is NULL\r\n");
        if (out) out[0] = '\0';
        return -1;
    }
    return hc::render_upgrade_downloading(out, *event);
}
