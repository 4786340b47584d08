// Binding the router to a cloud account, and the cloud project id. The
// binding data live in UCI mqtt_kpsm.mqtt_kpsm; the agent stores a binding
// (mib_bind_cfg) when hostcall hands it one over the socket, and reports its
// cloud connection in /tmp/kpsm_connect_status.
#pragma once

#include <cstddef>

namespace hc {

constexpr const char *kKpsm = "mqtt_kpsm";  // package and section

// When server is one of the maker's cloud host names (a build option), the
// name the agent must use instead, "api.<server>" cut to 63 characters, into
// out; false (out untouched) otherwise.
bool cloud_api_host(const char *server, char (&out)[64]);

// mqtt_kpsm.mqtt_kpsm.project_id into out (at most size - 1 characters).
// 0, or -1 (logged) when it cannot be read.
int project_id(char *out, std::size_t size);
// Sets bind_status; 0, or -1 (logged).
int bind_status_set(const char *status);

// The binding's five texts, each cut to its field of the binding record
// (64, 64, 32, 64, 64 bytes); null reads as empty.
struct BindTexts {
    const char *server, *user_id, *timestamp, *group_name, *topic;
};
// Asks the agent to bind (type 0, bind != 0) or unbind (type 1); 0 or -1.
int send_bind_cfg(int bind, const BindTexts &t);
// Stores a binding as the agent applies it: enable (bind != 0 only), addr,
// mqttBindUserId, timestamp, groupname, mqttBindTopic, then bind_status
// "binding". A server that is a cloud host name is rewritten, in the
// caller's buffer too (64 bytes). 0, or -1 (logged) at the first failed write.
int store_binding(int bind, char *server, const BindTexts &t);

// The script's binding: asks the agent, then waits up to 14 seconds, one at a
// time, for /tmp/kpsm_connect_status to report the connection; on time-out
// the request is withdrawn. Returns "success", "network error" or "bind
// failed". Texts are absent (null) for an unbind.
const char *bind_and_wait(int state, const BindTexts &t);

}  // namespace hc
