#include "hostcall/core/binding.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/agent_msg.h"
#include "hostcall/core/clock.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "platform/fixed_text.h"
#include "platform/zkuci.h"

#ifndef HOSTCALL_CLOUD_API_HOSTS
#error "HOSTCALL_CLOUD_API_HOSTS is set by the build"
#endif

namespace hc {
namespace {

constexpr const char *kScriptBind = "platform_lua_bind_mqtt_user_mng";
constexpr const char *kConnectStatus = "/tmp/kpsm_connect_status";
constexpr unsigned kConnectWaits = 14;

// Writes one option of the binding; reports a failure as the agent's
// function that stores it.
bool set_option(const char *func, const char *option, const char *value)
{
    if (zkuci_set(kKpsm, kKpsm, option, value) == 0) return true;
    HC_ERR_IN(func, "zkuci_set %s %s %s failed\r\n", kKpsm, option, value);
    return false;
}

}  // namespace

bool cloud_api_host(const char *server, char (&out)[64])
{
    if (!server || !*server) return false;
    const std::string_view name(server);
    std::string_view hosts = HOSTCALL_CLOUD_API_HOSTS;
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        const std::string_view host = hosts.substr(0, comma);
        hosts.remove_prefix(comma == std::string_view::npos ? hosts.size() : comma + 1);
        if (host.empty() || host != name) continue;
        std::snprintf(out, sizeof out, "api.%s", server);
        return true;
    }
    return false;
}

int project_id(char *out, std::size_t size)
{
    if (zkuci_get(kKpsm, kKpsm, "project_id", out, size) == 0) return 0;
    HC_ERR_IN("platform_mib_get_project_id", "zkuci_get %s %s %s failed\r\n", kKpsm, kKpsm, "project_id");
    return -1;
}

int bind_status_set(const char *status)
{
    return set_option("platform_mib_bind_status_set", "bind_status", status) ? 0 : -1;
}

int send_bind_cfg(int bind, const BindTexts &t)
{
    if (!bind) return agent::send_bind(nullptr) == agent::kOk ? 0 : -1;
    agent::BindRecord rec;
    std::memset(&rec, 0, sizeof rec);
    platform::fixed_copy(rec.server, t.server);
    platform::fixed_copy(rec.user_id, t.user_id);
    platform::fixed_copy(rec.timestamp, t.timestamp);
    platform::fixed_copy(rec.group_name, t.group_name);
    platform::fixed_copy(rec.topic, t.topic);
    return agent::send_bind(&rec) == agent::kOk ? 0 : -1;
}

int store_binding(int bind, char *server, const BindTexts &t)
{
    static const char *const kFunc = "platform_mib_bind_cfg";
    if (bind && !set_option(kFunc, "enable", "1")) return -1;
    // The agent's texts are read only as far as their record fields reach.
    char addr[64], user[64], stamp[32], group[64], topic[64];
    platform::fixed_copy(addr, server ? platform::fixed_view(server, 64) : std::string_view{});
    platform::fixed_copy(user, t.user_id ? platform::fixed_view(t.user_id, 64) : std::string_view{});
    platform::fixed_copy(stamp, t.timestamp ? platform::fixed_view(t.timestamp, 32) : std::string_view{});
    platform::fixed_copy(group, t.group_name ? platform::fixed_view(t.group_name, 64) : std::string_view{});
    platform::fixed_copy(topic, t.topic ? platform::fixed_view(t.topic, 64) : std::string_view{});
    char api[64];
    if (cloud_api_host(addr, api)) {
        std::memcpy(addr, api, sizeof addr);
        if (server) std::memcpy(server, api, std::strlen(api) + 1);
    }
    if (!set_option(kFunc, "addr", addr) || !set_option(kFunc, "mqttBindUserId", user) ||
        !set_option(kFunc, "timestamp", stamp) || !set_option(kFunc, "groupname", group) ||
        !set_option(kFunc, "mqttBindTopic", topic))
        return -1;
    const int rc = bind_status_set("binding");
    if (rc != 0) {
        HC_ERR_IN(kFunc, "Function platform_mib_bind_status_set failed ret = %d\r\n", rc);
        return -1;
    }
    return 0;
}

const char *bind_and_wait(int state, const BindTexts &t)
{
    if (send_bind_cfg(state, t) != 0) {
        HC_ERR_IN(kScriptBind, "MQTT bind failed\r\n");
        return "bind failed";
    }
    for (unsigned i = 0; i < kConnectWaits; ++i) {
        sleep_seconds(1);
        char line[8];
        if (read_first_line(kConnectStatus, line, sizeof line) && std::strchr(line, '1')) {
            bind_status_set("online");
            return "success";
        }
    }
    if (send_bind_cfg(0, t) != 0) HC_ERR_IN(kScriptBind, "MQTT unbind failed\r\n");
    return "network error";
}

}  // namespace hc
