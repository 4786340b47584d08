// The agent socket's frame and the payload and reply layouts of every message
// type, with their explicit little-endian codecs. No I/O: the client, agentsim,
// the tests and the fuzzer share it.
//
// Encoders write a record's exact wire bytes; texts leave their fields
// NUL-terminated and zero-padded. Decoders never trust the sender: they read
// only the bytes given, cut texts to their fields with a terminating NUL, and
// leave whatever did not arrive zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostcall/include/hostcall.h"

namespace hc::agent {

constexpr uint32_t kRequestMagic = 0x5A4B5472;
constexpr uint32_t kReplyMagic = 0x5A4B5473;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxPayload = MQTT_EXT_MSG_MAX_LEN;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload;  // one read's worth: 8192

struct FrameHeader {
    uint32_t magic = 0;
    uint16_t type = 0;
    uint16_t length = 0;
};

// Payloads that only cross the socket (the agent never hands them to an
// exported function as a record).
struct BindRecord {  // types 0 and 1
    char server[64];
    char user_id[64];
    char timestamp[32];
    char group_name[64];
    char topic[64];
};
struct PairResult {  // type 23 reply
    int32_t status;  // 0 pairing, 1 success, 2 time-out, else failed
    char mac[124];
};
struct IptvCfg {  // type 80
    int32_t enable;
    int32_t vlan_mode;
    int32_t vlan_id;
    int32_t lan_port;
};
struct SmartQosCfg {  // type 81
    int32_t enable;
    int32_t mode;
};
struct FirewallReload {  // type 83
    char command[100];
};

constexpr std::size_t kMacTextSize = 17;  // types 21 and 24: "aa:bb:cc:dd:ee:ff", no NUL
constexpr std::size_t kWanCfgSize = 556;
constexpr std::size_t kUdpDeviceSize = 255;
constexpr std::size_t kRouterDeviceSize = 218;
constexpr std::size_t kScanAgentSize = 43;
constexpr std::size_t kScanResultSize = 4 + MAX_ROUTER_NUM * kScanAgentSize;       // 692
constexpr std::size_t kUpgradeStatusMax = 4 + MAX_ROUTER_NUM * kRouterDeviceSize;  // 3492
constexpr std::size_t kUdpDeviceListMax = 4 + MAX_ROUTER_NUM * kUdpDeviceSize;     // 4084
constexpr std::size_t kUpgradeEntrySize = 784;
constexpr std::size_t kUpgradeEventSize = 4 + MAX_UPGRADE_EVENT_NUM * kUpgradeEntrySize;  // 6276
constexpr std::size_t kBindSize = 288;
constexpr std::size_t kPairResultMax = 128;
constexpr std::size_t kIptvSize = 16;
constexpr std::size_t kSmartQosSize = 8;
constexpr std::size_t kFirewallSize = 100;

// ---- the catalogue ----

enum class Reply : uint8_t {
    None,     // the client closes right after the request
    Ignored,  // awaited, content not read
    Layout,   // awaited and decoded; at most reply_max bytes
};

struct MsgInfo {
    uint16_t type;
    const char *name;       // "MQTT_EXT_MSG_..."
    uint16_t request_size;  // the payload's fixed size; 0 = none
    Reply reply;
    uint16_t reply_max;  // Layout: the largest reply the layout holds
};

std::span<const MsgInfo> catalogue();
// Null for a type outside the catalogue.
const MsgInfo *msg_info(uint16_t type);
// The most payload bytes a reply of this type may carry: its layout's size,
// else the frame maximum.
std::size_t reply_capacity(uint16_t type);

// ---- frame ----

// Writes the 8-byte header; false when out is shorter.
bool encode_header(std::span<uint8_t> out, uint32_t magic, uint16_t type, uint16_t length);
// Reads the 8-byte header; false when fewer than 8 bytes are given.
bool decode_header(std::span<const uint8_t> in, FrameHeader &h);

// The outcome of checking a reply frame against its request.
enum class ReplyCheck {
    Ok,
    Short,      // fewer than 8 bytes
    BadHeader,  // wrong magic or another type
    TooLong,    // announced length above 8184
    OverCap,    // announced length above the caller's capacity
};
// Checks the first bytes of a reply frame (at least the header) against the
// request type and the caller's capacity.
ReplyCheck check_reply(std::span<const uint8_t> frame, uint16_t type, std::size_t cap, FrameHeader &h);

// ---- record layouts ----
// Each record is described once, field by field in wire order; the codec and
// agentsim's printer walk the description. Offsets are the struct's own
// (pinned in agent_msg.cpp to the wire layout).

enum class FieldKind : uint8_t {
    Text,   // NUL-terminated text in a fixed field
    Bytes,  // raw bytes (MAC, reserved)
    U8,
    U16,
    U32,
    I32,
};

struct Field {
    const char *name;
    uint16_t offset;
    uint16_t width;
    FieldKind kind;
};

struct Layout {
    const char *name;
    uint16_t size;
    std::span<const Field> fields;
};

extern const Layout kWanCfgLayout;
extern const Layout kUdpDeviceLayout;
extern const Layout kRouterDeviceLayout;
extern const Layout kScanAgentLayout;
extern const Layout kUpgradeEntryLayout;
extern const Layout kBindLayout;
extern const Layout kPairResultLayout;
extern const Layout kIptvLayout;
extern const Layout kSmartQosLayout;
extern const Layout kFirewallLayout;

// The payload of a reply frame that passed check_reply, of which `frame`
// holds what arrived: the bytes after the header, up to the announced length.
std::span<const uint8_t> reply_payload(std::span<const uint8_t> frame, const FrameHeader &h);

// ---- fixed records: encoders return the bytes written (the record's size),
// 0 when out is too small; decoders need the whole record and return false
// when fewer bytes are given (out is then zero) ----

std::size_t encode(const platform_wan_cfg &r, std::span<uint8_t> out);
std::size_t encode(const udp_device_info &r, std::span<uint8_t> out);
std::size_t encode(const router_device_info &r, std::span<uint8_t> out);
std::size_t encode(const upgrade_event_info &r, std::span<uint8_t> out);
std::size_t encode(const BindRecord &r, std::span<uint8_t> out);
std::size_t encode(const IptvCfg &r, std::span<uint8_t> out);
std::size_t encode(const SmartQosCfg &r, std::span<uint8_t> out);
std::size_t encode(const FirewallReload &r, std::span<uint8_t> out);

bool decode(std::span<const uint8_t> in, platform_wan_cfg &r);
bool decode(std::span<const uint8_t> in, udp_device_info &r);
bool decode(std::span<const uint8_t> in, router_device_info &r);
bool decode(std::span<const uint8_t> in, upgrade_event_info &r);
bool decode(std::span<const uint8_t> in, BindRecord &r);
bool decode(std::span<const uint8_t> in, IptvCfg &r);
bool decode(std::span<const uint8_t> in, SmartQosCfg &r);
bool decode(std::span<const uint8_t> in, FirewallReload &r);

// ---- replies: whatever arrived ----

// A list reply's count as sent against the entries that arrived. The decoded
// record's count is cut to the entries present, so it can be walked safely;
// over_max() tells the caller that the agent announced more than a list holds.
struct ListReply {
    int64_t announced = 0;    // the count field as sent; 0 when it did not arrive
    std::size_t present = 0;  // whole entries that arrived, at most MAX_ROUTER_NUM
    bool over_max() const { return announced > MAX_ROUTER_NUM; }
};

// Scan result (type 20): always MAX_ROUTER_NUM entries on the wire.
std::size_t encode(const scan_result_info &r, std::span<uint8_t> out);
ListReply decode(std::span<const uint8_t> in, scan_result_info &r);
// Upgrade status list (type 53) and discovered device list (type 62): the
// count, then that many entries (the encoder writes count entries, at most
// MAX_ROUTER_NUM).
std::size_t encode(const upgrade_deivce_param_info &r, std::span<uint8_t> out);
ListReply decode(std::span<const uint8_t> in, upgrade_deivce_param_info &r);
std::size_t encode(const udp_device_list_info &r, std::span<uint8_t> out);
ListReply decode(std::span<const uint8_t> in, udp_device_list_info &r);
// Pair result (type 23): the status, then the MAC text in the rest of at most
// 128 bytes. The encoder writes all 128; the decoder takes what arrived, so an
// empty reply is status 0 ("pairing") with no MAC.
std::size_t encode(const PairResult &r, std::span<uint8_t> out);
void decode(std::span<const uint8_t> in, PairResult &r);

}  // namespace hc::agent
