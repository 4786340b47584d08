// Scripts ask the cloud agent for a channel scan; the agent starts it
// through this library's thread starters in its own process.
#include "hostcall/core/agent_client.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

using hc::agent::kOk;
using hc::agent::send_notice;

int wlan_update_channel_quality_info(lua_State *)
{
    if (send_notice(MQTT_EXT_MSG_CHANNEL_QUALITY) != kOk) HC_ERR("Send MQTT_EXT_MSG_CHANNEL_QUALITY failed\r\n");
    return 0;
}

int optimize_channel(lua_State *)
{
    if (send_notice(MQTT_EXT_MSG_CHANNEL_QUALITY) != kOk) HC_ERR("Send MQTT_EXT_MSG_CHANNEL_QUALITY failed\r\n");
    return 0;
}
