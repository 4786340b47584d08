#include "hostcall/core/agent_client.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hostcall/core/log.h"
#include "hostcall/core/paths.h"
#include "platform/fixed_text.h"
#include "platform/unix_socket.h"

namespace hc::agent {

namespace {

// unix_connect reports socket() and connect() failures alike as -errno;
// these only come from making the socket.
bool socket_not_made(int err)
{
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM || err == EAFNOSUPPORT ||
           err == EPROTONOSUPPORT;
}

// The socket's path lies in /tmp, where any local user can bind it while the
// agent is away; requests carry passwords. Only a listener running as root
// or as this process's user is spoken to. The connected descriptor, or
// -errno (-EPERM for a stranger, after one log line naming its user).
int connect_trusted(const char *path, const char *caller)
{
    const int fd = platform::unix_connect(path);
    if (fd < 0) return fd;
    platform::UniqueFd owned(fd);
    uid_t uid = 0;
    const int rc = platform::unix_peer_uid(fd, &uid);
    if (rc != 0) {
        HC_ERR_IN(caller, "Refused %s: its listener's user is unknown (errno %d)\r\n", path, -rc);
        return -EPERM;
    }
    if (uid != 0 && uid != ::geteuid()) {
        HC_ERR_IN(caller, "Refused %s: its listener runs as uid %u\r\n", path, static_cast<unsigned>(uid));
        return -EPERM;
    }
    return owned.release();
}

// A record of N bytes, encoded, without awaiting a reply.
template <std::size_t N, typename R>
int send_encoded(uint16_t type, const R &rec)
{
    uint8_t bytes[N];
    if (encode(rec, bytes) != N) return kFailed;
    return request(type, bytes, nullptr, 0, nullptr);
}

// Awaits a reply that the caller does not read; it is still checked.
int send_expecting_reply(uint16_t type, std::span<const uint8_t> payload)
{
    uint8_t reply[kMaxPayload];
    std::size_t n = 0;
    return request(type, payload, reply, sizeof reply, &n);
}

// Requests `type` and decodes its reply into a list record.
template <typename Rec>
int get_list(uint16_t type, Rec &out, ListReply *lr)
{
    uint8_t reply[kUdpDeviceListMax];
    static_assert(sizeof reply >= kScanResultSize && sizeof reply >= kUpgradeStatusMax);
    std::size_t n = 0;
    const int rc = request(type, {}, reply, reply_capacity(type), &n);
    if (rc != kOk) n = 0;
    const ListReply got = decode(std::span<const uint8_t>(reply, n), out);
    if (lr) *lr = got;
    if (rc != kOk) return rc;
    return got.over_max() ? kBadCount : kOk;
}

}  // namespace

int connect_agent(const char *path)
{
    const int fd = connect_trusted(path, "mqtt_ext_client_init");
    if (fd >= 0) return fd;
    const int err = -fd;
    if (socket_not_made(err)) return -1;
    if (err == EPERM) return -2;  // logged: a stranger's listener counts as no agent
    std::printf("###heron###-connect socket.errno=%d(%s)\n", err, std::strerror(err));
    return -2;
}

int exchange(const char *path, uint16_t type, std::span<const uint8_t> payload, uint8_t *reply, std::size_t cap,
             std::size_t *reply_len)
{
    if (payload.size() > kMaxPayload) {
        std::printf("MQTT-EXT client data len=%zu error\n", payload.size());
        return kFailed;
    }
    platform::UniqueFd fd(connect_agent(path));
    if (!fd) {
        std::puts("MQTT-EXT client socket init failed...");
        return kFailed;
    }

    // The request goes out in one write; the same buffer then takes the reply.
    uint8_t frame[kMaxFrame];
    encode_header(frame, kRequestMagic, type, static_cast<uint16_t>(payload.size()));
    if (!payload.empty()) std::memcpy(frame + kHeaderSize, payload.data(), payload.size());
    const std::size_t total = kHeaderSize + payload.size();
    const std::size_t sent = platform::write_all(fd.get(), frame, total);
    if (sent != total) {
        std::printf("MQTT-EXT client send data failed, ret=%d\n", static_cast<int>(sent));
        return kNotWritten;
    }
    if (!reply) return kOk;
    if (reply_len) *reply_len = 0;

    // Header and payload must both arrive within the one wait.
    const std::int64_t deadline = platform::now_ms() + kReplyWaitMs;
    const long got = platform::read_until(fd.get(), frame, sizeof frame, kHeaderSize, deadline);
    if (got == 0 && platform::now_ms() >= deadline) return kOk;  // delivered; no reply in time
    const std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
    FrameHeader h;
    switch (check_reply(std::span<const uint8_t>(frame, have), type, cap, h)) {
    case ReplyCheck::Ok: break;
    case ReplyCheck::Short: std::puts("MQTT-EXT client recv mqtt response msg failed\r"); return kFailed;
    case ReplyCheck::BadHeader:
        std::printf("MQTT-EXT client Recv error resonse msg magic=0x%x, msg_type=%d, len=%d\n", h.magic, h.type,
                    static_cast<int>(have));
        return kFailed;
    case ReplyCheck::TooLong: return kFailed;
    case ReplyCheck::OverCap:
        std::printf("MQTT-EXT client response len=%d exceeds %d bytes for msg_type=%d\n", h.length,
                    static_cast<int>(cap), type);
        return kFailed;
    }

    const std::size_t need = kHeaderSize + h.length;
    std::size_t total_in = have;
    if (total_in < need) {
        const long more =
            platform::read_until(fd.get(), frame + total_in, sizeof frame - total_in, need - total_in, deadline);
        if (more > 0) total_in += static_cast<std::size_t>(more);
    }
    // Only what arrived counts: a reply cut short is shorter, never padded
    // with what the buffer held before.
    const std::span<const uint8_t> body = reply_payload(std::span<const uint8_t>(frame, total_in), h);
    if (!body.empty()) std::memcpy(reply, body.data(), body.size());
    if (reply_len) *reply_len = body.size();
    return kOk;
}

int request(uint16_t type, std::span<const uint8_t> payload, uint8_t *reply, std::size_t cap, std::size_t *reply_len)
{
    char path[256];
    hc_path(path, sizeof path, kSocketPath);  // "" when the root is too long: the connect then fails
    return exchange(path, type, payload, reply, cap, reply_len);
}

int send_notice(uint16_t type) { return request(type, {}, nullptr, 0, nullptr); }

int send_command(uint16_t type) { return send_expecting_reply(type, {}); }

int send_bind(const BindRecord *rec)
{
    const BindRecord zero{};
    uint8_t bytes[kBindSize];
    encode(rec ? *rec : zero, bytes);
    return send_expecting_reply(rec ? MQTT_EXT_MSG_BIND_CFG : MQTT_EXT_MSG_UNBIND_CFG, bytes);
}

int send_agent_mac(uint16_t type, const char *mac_text)
{
    // The text as it is, without its NUL (one past the limit is refused by request()).
    const std::size_t n = mac_text ? strnlen(mac_text, kMaxPayload + 1) : 0;
    return send_expecting_reply(type, {reinterpret_cast<const uint8_t *>(mac_text), n});
}

int send_upgrade_event(const upgrade_event_info &ev)
{
    return send_encoded<kUpgradeEventSize>(MQTT_EXT_MSG_UPGRADE_EVENT, ev);
}

int send_iptv_cfg(const IptvCfg &cfg) { return send_encoded<kIptvSize>(MQTT_EXT_MSG_SET_IPTV_CFG, cfg); }

int send_smart_qos_cfg(const SmartQosCfg &cfg)
{
    return send_encoded<kSmartQosSize>(MQTT_EXT_MSG_SET_SMART_QOS_CFG, cfg);
}

int send_wan_cfg(const platform_wan_cfg &cfg) { return send_encoded<kWanCfgSize>(MQTT_EXT_MSG_SET_WAN_CFG, cfg); }

int send_firewall_reload(const char *command)
{
    FirewallReload fw;
    platform::fixed_copy(fw.command, command);
    return send_encoded<kFirewallSize>(MQTT_EXT_MSG_FIREWALL_RELOAD, fw);
}

int get_scan_result(scan_result_info &out, ListReply *lr) { return get_list(MQTT_EXT_MSG_GET_SCAN_RESULT, out, lr); }

int get_upgrade_status(upgrade_deivce_param_info &out, ListReply *lr)
{
    return get_list(MQTT_EXT_MSG_GET_UPGRADE_INFO, out, lr);
}

int get_udp_devices(udp_device_list_info &out, ListReply *lr)
{
    return get_list(MQTT_EXT_MSG_GET_UDP_DEVICE_INFO, out, lr);
}

int get_pair_result(PairResult &out)
{
    uint8_t reply[kPairResultMax];
    std::size_t n = 0;
    const int rc = request(MQTT_EXT_MSG_GET_PAIR_RESULT, {}, reply, sizeof reply, &n);
    decode(std::span<const uint8_t>(reply, rc == kOk ? n : 0), out);
    return rc;
}

void send_text(const char *request, char *response, std::size_t size, const char *path)
{
    if (response && size) response[0] = '\0';
    const int c = connect_trusted(path ? path : "", "SendSocket");
    if (c == -EPERM) return;  // logged
    if (c < 0) {
        errno = -c;
        std::perror(socket_not_made(-c) ? "socket" : "connect");
        return;
    }
    platform::UniqueFd fd(c);
    const std::size_t len = request ? std::strlen(request) : 0;
    if (platform::write_all(fd.get(), request, len) != len) {
        std::perror("write");
        return;
    }

    char buf[1024];
    ssize_t n = -1;
    for (int repeats = 0;; ++repeats) {
        n = ::read(fd.get(), buf, sizeof buf - 1);
        if (n >= 0 || errno != EINTR) break;
        if (repeats == 100) {
            std::printf("run here, %s %d, 100 try failed\n", "safe_read", __LINE__);
            break;
        }
    }
    if (n < 0) {
        std::perror("read socket error");
        return;
    }
    if (n == 0) return;
    buf[n] = '\0';
    std::printf("Received socket response: %s\n", buf);
    if (response && size) {
        const std::size_t keep = std::min(static_cast<std::size_t>(n), size - 1);
        std::memcpy(response, buf, keep);
        response[keep] = '\0';
    }
}

}  // namespace hc::agent
