// The agent client as the cloud agent calls it (C interface of hostcall.so).
#include <cstdio>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/paths.h"
#include "hostcall/include/hostcall.h"

using namespace hc::agent;

extern "C" {

int mqtt_ext_client_init(void)
{
    char path[256];
    hc_path(path, sizeof path, kSocketPath);
    return connect_agent(path);
}

// The caller's buffer is taken to hold the type's reply layout, or 8184
// bytes for a type without one: a reply that would not fit is refused.
int mqtt_ext_client_send(int msg_type, const void *data, int data_len, void *resp, int *resp_len)
{
    if (data_len < 0 || static_cast<std::size_t>(data_len) > kMaxPayload) {
        std::printf("MQTT-EXT client data len=%d error\n", data_len);
        return kFailed;
    }
    if (msg_type < 0 || msg_type > 0xffff || (data_len > 0 && !data)) return kFailed;
    const auto type = static_cast<uint16_t>(msg_type);
    std::size_t n = 0;
    const int rc = request(type, {static_cast<const uint8_t *>(data), static_cast<std::size_t>(data_len)},
                           static_cast<uint8_t *>(resp), reply_capacity(type), &n);
    if (resp && resp_len) *resp_len = static_cast<int>(n);
    return rc;
}

int mqtt_ext_client_send_cmd(int msg_type)
{
    if (msg_type < 0 || msg_type > 0xffff) return kFailed;
    return send_command(static_cast<uint16_t>(msg_type));
}

int mqtt_ext_client_send_reboot(void)
{
    if (send_command(MQTT_EXT_MSG_REBOOT) == kOk) return 0;
    std::puts("Send reboot cmd to mqtt failed,reboot myself\r");
    return -1;
}

int mqtt_ext_client_send_reset(void)
{
    if (send_command(MQTT_EXT_MSG_RESET) == kOk) return 0;
    std::puts("Send reboot cmd to mqtt failed, reset myself\r");
    return -1;
}

int SendSocket(const char *request, char *response, const char *path)
{
    send_text(request, response, 1024, path);
    return 0;
}

}  // extern "C"
