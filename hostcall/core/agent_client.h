// The client of the cloud agent's socket, for the rest of hostcall.
//
// Every request opens its own connection to /tmp/mqtt_ext_if.sock (through
// hc_path, so tests run it under a scratch root), writes one frame and, when
// the type has a reply, waits up to 3 s for it. The typed calls below fill and
// encode the payload record, or decode the reply into its record; use them
// rather than framing bytes yourself.
//
// Results: kOk; kFailed (no agent, bad reply, or a reply longer than the
// type's layout); kNotWritten (the request did not go out whole); kBadCount
// (a list reply announced more entries than a list holds: its record is still
// safe to read, cut to what arrived). A reply that does not come within 3 s
// is kOk with an empty record, as the agent's protocol has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostcall/core/agent_msg.h"

namespace hc::agent {

constexpr const char *kSocketPath = "/tmp/mqtt_ext_if.sock";
constexpr int kReplyWaitMs = 3000;

enum : int { kOk = 0, kFailed = -1, kNotWritten = -2, kBadCount = -3 };

// Connects to the agent's socket at `path`: the descriptor, -1 when no socket
// can be made, -2 (after the connect message) when the connection fails.
int connect_agent(const char *path);

// One request to the agent at `path`. reply null: nothing is awaited.
// Otherwise at most `cap` payload bytes are accepted, and *reply_len receives
// the payload bytes that arrived (0 after a time-out).
int exchange(const char *path, uint16_t type, std::span<const uint8_t> payload, uint8_t *reply, std::size_t cap,
             std::size_t *reply_len);
// The same with the router's socket.
int request(uint16_t type, std::span<const uint8_t> payload, uint8_t *reply, std::size_t cap, std::size_t *reply_len);

// Types 63, 64, 100: no payload, no reply.
int send_notice(uint16_t type);
// Types 2, 3: no payload; a reply is awaited and not read.
int send_command(uint16_t type);
// Type 0 with the record, or with rec null type 1 with an all-zero record;
// a reply is awaited and not read.
int send_bind(const BindRecord *rec);
// Types 21 and 24: the MAC text ("aa:bb:cc:dd:ee:ff") without its NUL, as
// long as it is (the empty text is an empty payload); a reply is awaited and
// not read.
int send_agent_mac(uint16_t type, const char *mac_text);
// Types 50, 80, 81, 82, 83: no reply.
int send_upgrade_event(const upgrade_event_info &ev);
int send_iptv_cfg(const IptvCfg &cfg);
int send_smart_qos_cfg(const SmartQosCfg &cfg);
int send_wan_cfg(const platform_wan_cfg &cfg);
int send_firewall_reload(const char *command);

// Types 20, 23, 53, 62: the reply decoded into its record. `lr` (optional)
// tells what the list reply announced against what arrived.
int get_scan_result(scan_result_info &out, ListReply *lr = nullptr);
int get_pair_result(PairResult &out);
int get_upgrade_status(upgrade_deivce_param_info &out, ListReply *lr = nullptr);
int get_udp_devices(udp_device_list_info &out, ListReply *lr = nullptr);

// One text exchange with any Unix stream socket: the request without its
// NUL out, one read of at most size - 1 bytes back into response,
// NUL-terminated ("" on any failure).
void send_text(const char *request, char *response, std::size_t size, const char *path);

}  // namespace hc::agent
