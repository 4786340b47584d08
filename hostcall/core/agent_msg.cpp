/*
 * Implements the wire codec declared in agent_msg.h. Each record type gets a table of Fields
 * (name, struct offset, width, kind) in wire order, and put_fields and get_fields walk such a
 * table to write or read the record little-endian through platform::wire's Writer and Reader. The
 * fixed-record encode and decode overloads wrap one table with encode_record or decode_record. The
 * list replies go through encode_list and decode_list, which carry a 32-bit count and bound the
 * entries with list_count. kCatalogue maps each message type to its request size and reply
 * handling for msg_info and reply_capacity, while check_reply and reply_payload vet a frame before
 * its payload is decoded.
 */
#include "hostcall/core/agent_msg.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/fixed_text.h"
#include "platform/wire.h"

namespace hc::agent {

using platform::wire::Reader;
using platform::wire::Writer;

// The wire layouts, pinned. The structs are the wire records byte for byte,
// so each Field below carries the wire offset too.
RT_PIN_SIZE(platform_wan_cfg, kWanCfgSize);
RT_PIN(platform_wan_cfg, wan_type, 0);
RT_PIN(platform_wan_cfg, ppp_user, 16);
RT_PIN(platform_wan_cfg, ppp_pwd, 80);
RT_PIN(platform_wan_cfg, ppp_serv_name, 144);
RT_PIN(platform_wan_cfg, ip, 208);
RT_PIN(platform_wan_cfg, mask, 224);
RT_PIN(platform_wan_cfg, gateway, 240);
RT_PIN(platform_wan_cfg, pri_dns, 256);
RT_PIN(platform_wan_cfg, sec_dns, 272);
RT_PIN(platform_wan_cfg, pri_dns_v6, 288);
RT_PIN(platform_wan_cfg, sec_dns_v6, 320);
RT_PIN(platform_wan_cfg, ipv6_addr, 352);
RT_PIN(platform_wan_cfg, ipv6_gateway, 384);
RT_PIN(platform_wan_cfg, ipv6_prefix, 416);
RT_PIN(platform_wan_cfg, ipv6_addr_dslite, 448);
RT_PIN(platform_wan_cfg, vid, 480);
RT_PIN(platform_wan_cfg, mtu, 484);
RT_PIN(platform_wan_cfg, prio, 488);
RT_PIN(platform_wan_cfg, ip_mode, 492);
RT_PIN(platform_wan_cfg, wan_mode, 496);
RT_PIN(platform_wan_cfg, service, 500);
RT_PIN(platform_wan_cfg, ip_protocol, 504);
RT_PIN(platform_wan_cfg, auto_dns, 508);
RT_PIN(platform_wan_cfg, auto_dns_v6, 512);
RT_PIN(platform_wan_cfg, ipv6_prefix_proxy, 516);
RT_PIN(platform_wan_cfg, dail_mode, 520);
RT_PIN(platform_wan_cfg, ipv6_dslite, 524);
RT_PIN(platform_wan_cfg, disable_lan_dhcp, 528);
RT_PIN(platform_wan_cfg, napt, 532);
RT_PIN(platform_wan_cfg, vlan_mode, 536);
RT_PIN(platform_wan_cfg, bind, 540);

// These offsets are off four-byte alignment (the I32 fields sit at 247 and 251), which is why the
// codec moves every integer through memcpy rather than through a typed pointer.
RT_PIN_SIZE(udp_device_info, kUdpDeviceSize);
RT_PIN(udp_device_info, udp_device_type, 0);
RT_PIN(udp_device_info, mac, 1);
RT_PIN(udp_device_info, device_pn_type, 7);
RT_PIN(udp_device_info, vendor_info, 39);
RT_PIN(udp_device_info, project_id, 87);
RT_PIN(udp_device_info, customer_model, 119);
RT_PIN(udp_device_info, software_version, 151);
RT_PIN(udp_device_info, pri_model, 183);
RT_PIN(udp_device_info, hardware_version, 215);
RT_PIN(udp_device_info, info_update_time_seconds, 247);
RT_PIN(udp_device_info, run_time_seconds, 251);
// 4084 is the 4-byte count plus MAX_ROUTER_NUM (16) entries of 255 bytes, and the entries start
// right after the count.
RT_PIN_SIZE(udp_device_list_info, kUdpDeviceListMax);
RT_PIN(udp_device_list_info, devices, 4);

RT_PIN_SIZE(router_device_info, kRouterDeviceSize);
RT_PIN(router_device_info, device_mac, 0);
RT_PIN(router_device_info, device_ip, 64);
// upgrade_time at 216 in a 218-byte record leaves it two bytes, matching the U16 kind it gets in
// kRouterDeviceFields.
RT_PIN(router_device_info, upgrade_status, 212);
RT_PIN(router_device_info, upgrade_time, 216);
RT_PIN_SIZE(upgrade_deivce_param_info, kUpgradeStatusMax);
RT_PIN(upgrade_deivce_param_info, devices, 4);

RT_PIN_SIZE(scan_agent_info, kScanAgentSize);
RT_PIN(scan_agent_info, ssid, 6);
RT_PIN_SIZE(scan_result_info, kScanResultSize);
RT_PIN(scan_result_info, agents, 4);

RT_PIN_SIZE(upgrade_event_entry, kUpgradeEntrySize);
RT_PIN(upgrade_event_entry, attr1, 0);
RT_PIN(upgrade_event_entry, attr2, 32);
RT_PIN(upgrade_event_entry, attr3, 80);
RT_PIN(upgrade_event_entry, mac_list, 144);
RT_PIN(upgrade_event_entry, attr4, 272);
RT_PIN_SIZE(upgrade_event_info, kUpgradeEventSize);
RT_PIN(upgrade_event_info, events, 4);

RT_PIN_SIZE(BindRecord, kBindSize);
RT_PIN(BindRecord, user_id, 64);
RT_PIN(BindRecord, timestamp, 128);
RT_PIN(BindRecord, group_name, 160);
RT_PIN(BindRecord, topic, 224);
RT_PIN_SIZE(PairResult, kPairResultMax);
RT_PIN(PairResult, mac, 4);
RT_PIN_SIZE(IptvCfg, kIptvSize);
RT_PIN(IptvCfg, lan_port, 12);
RT_PIN_SIZE(SmartQosCfg, kSmartQosSize);
RT_PIN_SIZE(FirewallReload, kFirewallSize);

namespace {

// Offset and width come from the struct member itself and #member gives the printable name, so a
// table entry cannot drift from the member it names.
#define HC_FIELD(type, member, kind) \
    Field { #member, offsetof(type, member), sizeof(type::member), FieldKind::kind }

// put_fields and get_fields move fields back to back, so each table must list every byte of its
// record in offset order; a skipped or reordered member would shift every later field on the wire.
const Field kWanCfgFields[] = {
    HC_FIELD(platform_wan_cfg, wan_type, Text),
    HC_FIELD(platform_wan_cfg, ppp_user, Text),
    HC_FIELD(platform_wan_cfg, ppp_pwd, Text),
    HC_FIELD(platform_wan_cfg, ppp_serv_name, Text),
    HC_FIELD(platform_wan_cfg, ip, Text),
    HC_FIELD(platform_wan_cfg, mask, Text),
    HC_FIELD(platform_wan_cfg, gateway, Text),
    HC_FIELD(platform_wan_cfg, pri_dns, Text),
    HC_FIELD(platform_wan_cfg, sec_dns, Text),
    HC_FIELD(platform_wan_cfg, pri_dns_v6, Text),
    HC_FIELD(platform_wan_cfg, sec_dns_v6, Text),
    HC_FIELD(platform_wan_cfg, ipv6_addr, Text),
    HC_FIELD(platform_wan_cfg, ipv6_gateway, Text),
    HC_FIELD(platform_wan_cfg, ipv6_prefix, Text),
    HC_FIELD(platform_wan_cfg, ipv6_addr_dslite, Text),
    HC_FIELD(platform_wan_cfg, vid, U32),
    HC_FIELD(platform_wan_cfg, mtu, U32),
    HC_FIELD(platform_wan_cfg, prio, I32),
    HC_FIELD(platform_wan_cfg, ip_mode, I32),
    HC_FIELD(platform_wan_cfg, wan_mode, I32),
    HC_FIELD(platform_wan_cfg, service, I32),
    HC_FIELD(platform_wan_cfg, ip_protocol, I32),
    HC_FIELD(platform_wan_cfg, auto_dns, I32),
    HC_FIELD(platform_wan_cfg, auto_dns_v6, I32),
    HC_FIELD(platform_wan_cfg, ipv6_prefix_proxy, I32),
    HC_FIELD(platform_wan_cfg, dail_mode, I32),
    HC_FIELD(platform_wan_cfg, ipv6_dslite, I32),
    HC_FIELD(platform_wan_cfg, disable_lan_dhcp, I32),
    HC_FIELD(platform_wan_cfg, napt, I32),
    HC_FIELD(platform_wan_cfg, vlan_mode, I32),
    HC_FIELD(platform_wan_cfg, bind, Text),
};

const Field kUdpDeviceFields[] = {
    HC_FIELD(udp_device_info, udp_device_type, U8),    HC_FIELD(udp_device_info, mac, Bytes),
    HC_FIELD(udp_device_info, device_pn_type, Text),   HC_FIELD(udp_device_info, vendor_info, Text),
    HC_FIELD(udp_device_info, project_id, Text),       HC_FIELD(udp_device_info, customer_model, Text),
    HC_FIELD(udp_device_info, software_version, Text), HC_FIELD(udp_device_info, pri_model, Text),
    HC_FIELD(udp_device_info, hardware_version, Text), HC_FIELD(udp_device_info, info_update_time_seconds, I32),
    HC_FIELD(udp_device_info, run_time_seconds, I32),
};

// The reserved gaps are listed as Bytes so they travel too; without them device_ip and
// upgrade_status would land at the wrong wire offsets.
const Field kRouterDeviceFields[] = {
    HC_FIELD(router_device_info, device_mac, Text),    HC_FIELD(router_device_info, reserved0, Bytes),
    HC_FIELD(router_device_info, device_ip, Text),     HC_FIELD(router_device_info, reserved1, Bytes),
    HC_FIELD(router_device_info, upgrade_status, I32), HC_FIELD(router_device_info, upgrade_time, U16),
};

const Field kScanAgentFields[] = {
    HC_FIELD(scan_agent_info, mac, Bytes),
    HC_FIELD(scan_agent_info, ssid, Text),
};

const Field kUpgradeEntryFields[] = {
    HC_FIELD(upgrade_event_entry, attr1, Text), HC_FIELD(upgrade_event_entry, attr2, Text),
    HC_FIELD(upgrade_event_entry, attr3, Text), HC_FIELD(upgrade_event_entry, mac_list, Text),
    HC_FIELD(upgrade_event_entry, attr4, Text),
};

const Field kBindFields[] = {
    HC_FIELD(BindRecord, server, Text),     HC_FIELD(BindRecord, user_id, Text), HC_FIELD(BindRecord, timestamp, Text),
    HC_FIELD(BindRecord, group_name, Text), HC_FIELD(BindRecord, topic, Text),
};

const Field kPairResultFields[] = {
    HC_FIELD(PairResult, status, I32),
    HC_FIELD(PairResult, mac, Text),
};

const Field kIptvFields[] = {
    HC_FIELD(IptvCfg, enable, I32),
    HC_FIELD(IptvCfg, vlan_mode, I32),
    HC_FIELD(IptvCfg, vlan_id, I32),
    HC_FIELD(IptvCfg, lan_port, I32),
};

const Field kSmartQosFields[] = {
    HC_FIELD(SmartQosCfg, enable, I32),
    HC_FIELD(SmartQosCfg, mode, I32),
};

const Field kFirewallFields[] = {
    HC_FIELD(FirewallReload, command, Text),
};

#undef HC_FIELD

// One entry per type. request_size is the fixed payload a request carries, and reply_max is set
// only for Reply::Layout types, where reply_capacity hands it to the client as the receive limit.
const MsgInfo kCatalogue[] = {
    {MQTT_EXT_MSG_BIND_CFG, "MQTT_EXT_MSG_BIND_CFG", kBindSize, Reply::Ignored, 0},
    {MQTT_EXT_MSG_UNBIND_CFG, "MQTT_EXT_MSG_UNBIND_CFG", kBindSize, Reply::Ignored, 0},
    {MQTT_EXT_MSG_REBOOT, "MQTT_EXT_MSG_REBOOT", 0, Reply::Ignored, 0},
    {MQTT_EXT_MSG_RESET, "MQTT_EXT_MSG_RESET", 0, Reply::Ignored, 0},
    {MQTT_EXT_MSG_GET_SCAN_RESULT, "MQTT_EXT_MSG_GET_SCAN_RESULT", 0, Reply::Layout, kScanResultSize},
    {MQTT_EXT_MSG_ADD_AGENT, "MQTT_EXT_MSG_ADD_AGENT", kMacTextSize, Reply::Ignored, 0},
    {MQTT_EXT_MSG_GET_PAIR_RESULT, "MQTT_EXT_MSG_GET_PAIR_RESULT", 0, Reply::Layout, kPairResultMax},
    {MQTT_EXT_MSG_DEL_AGENT, "MQTT_EXT_MSG_DEL_AGENT", kMacTextSize, Reply::Ignored, 0},
    {MQTT_EXT_MSG_UPGRADE_EVENT, "MQTT_EXT_MSG_UPGRADE_EVENT", kUpgradeEventSize, Reply::None, 0},
    {MQTT_EXT_MSG_GET_UPGRADE_INFO, "MQTT_EXT_MSG_GET_UPGRADE_INFO", 0, Reply::Layout, kUpgradeStatusMax},
    {MQTT_EXT_MSG_GET_UDP_DEVICE_INFO, "MQTT_EXT_MSG_GET_UDP_DEVICE_INFO", 0, Reply::Layout, kUdpDeviceListMax},
    {MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO, "MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO", 0, Reply::None, 0},
    {MQTT_EXT_MSG_SYNC_PROJECT_ID, "MQTT_EXT_MSG_SYNC_PROJECT_ID", 0, Reply::None, 0},
    {MQTT_EXT_MSG_SET_IPTV_CFG, "MQTT_EXT_MSG_SET_IPTV_CFG", kIptvSize, Reply::None, 0},
    {MQTT_EXT_MSG_SET_SMART_QOS_CFG, "MQTT_EXT_MSG_SET_SMART_QOS_CFG", kSmartQosSize, Reply::None, 0},
    {MQTT_EXT_MSG_SET_WAN_CFG, "MQTT_EXT_MSG_SET_WAN_CFG", kWanCfgSize, Reply::None, 0},
    {MQTT_EXT_MSG_FIREWALL_RELOAD, "MQTT_EXT_MSG_FIREWALL_RELOAD", kFirewallSize, Reply::None, 0},
    {MQTT_EXT_MSG_CHANNEL_QUALITY, "MQTT_EXT_MSG_CHANNEL_QUALITY", 0, Reply::None, 0},
};

// Writes each field at the Writer's position, in table order; an overflow is not reported here but
// left in the Writer for the caller's w.ok() check.
void put_fields(Writer &w, const void *rec, const Layout &layout)
{
    const auto *base = static_cast<const uint8_t *>(rec);
    for (const Field &f : layout.fields) {
        const uint8_t *p = base + f.offset;
        switch (f.kind) {
        case FieldKind::Text: w.text(reinterpret_cast<const char *>(p), f.width); break;
        case FieldKind::Bytes: w.bytes(p, f.width); break;
        case FieldKind::U8: w.u8(*p); break;
        case FieldKind::U16: {
            uint16_t v;
            // The source may be unaligned (offset 216 in router_device_info), so the value is
            // copied out bytewise before u16le lays it down little-endian.
            std::memcpy(&v, p, sizeof v);
            w.u16le(v);
            break;
        }
        case FieldKind::U32:
        // I32 shares the U32 path: the 32 bits are copied unchanged and written little-endian, so
        // a negative value keeps its two's-complement pattern.
        case FieldKind::I32: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            w.u32le(v);
            break;
        }
        }
    }
}

// Needs layout.size bytes in r; the caller checks.
void get_fields(Reader &r, void *rec, const Layout &layout)
{
    auto *base = static_cast<uint8_t *>(rec);
    for (const Field &f : layout.fields) {
        uint8_t *p = base + f.offset;
        switch (f.kind) {
        case FieldKind::Text: {
            const uint8_t *src = nullptr;
            // If fewer than width bytes remain, the walk stops and the fields after this one keep
            // the zeros decode_record put there.
            if (!r.take(f.width, src)) return;
            platform::fixed_copy(reinterpret_cast<char *>(p), f.width,
                                 platform::fixed_view(reinterpret_cast<const char *>(src), f.width));
            break;
        }
        case FieldKind::Bytes: r.copy(p, f.width); break;
        case FieldKind::U8: r.u8(*p); break;
        case FieldKind::U16: {
            uint16_t v = 0;
            r.u16le(v);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case FieldKind::U32:
        case FieldKind::I32: {
            uint32_t v = 0;
            r.u32le(v);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        }
    }
}

// Returns the bytes written, which equal layout.size when the table covers the whole record; an
// out span that is too small yields 0 rather than a partial length.
std::size_t encode_record(const void *rec, const Layout &layout, std::span<uint8_t> out)
{
    Writer w(out.data(), out.size());
    put_fields(w, rec, layout);
    return w.ok() ? w.size() : 0;
}

bool decode_record(std::span<const uint8_t> in, void *rec, const Layout &layout)
{
    // Zeroing first means a false return leaves an all-zero record, and any field the reader
    // cannot fill stays zero.
    std::memset(rec, 0, layout.size);
    if (in.size() < layout.size) return false;
    Reader r(in);
    get_fields(r, rec, layout);
    return true;
}

// A count, then entries of one layout: writes `n` entries from `entries`.
std::size_t encode_list(uint32_t count_field, const void *entries, std::size_t n, const Layout &entry,
                        std::span<uint8_t> out)
{
    // The count goes out as given even when it differs from n, which lets the scan encoder
    // announce AgentNr while always writing 16 entries.
    Writer w(out.data(), out.size());
    w.u32le(count_field);
    const auto *base = static_cast<const uint8_t *>(entries);
    for (std::size_t i = 0; i < n; ++i) put_fields(w, base + i * entry.size, entry);
    return w.ok() ? w.size() : 0;
}

// How many entries a list keeps: as many as announced, at most
// MAX_ROUTER_NUM and no more than are present.
std::size_t list_count(int64_t announced, std::size_t present)
{
    // For example announced 20 with 5 entries present gives min(min(20, 16), 5) = 5; announced -1
    // or 0 gives 0; announced 3 with 16 present gives 3.
    if (announced <= 0) return 0;
    return std::min(static_cast<std::size_t>(std::min<int64_t>(announced, MAX_ROUTER_NUM)), present);
}

// Reads the count and every whole entry that arrived (at most
// MAX_ROUTER_NUM, and no more than the count announces) into `entries`,
// which the caller has zeroed.
ListReply decode_list(std::span<const uint8_t> in, bool count_signed, void *entries, const Layout &entry)
{
    ListReply lr;
    Reader r(in);
    uint32_t raw = 0;
    if (!r.u32le(raw)) return lr;
    // Signed lists read the count as int32, so raw 0xFFFFFFFF becomes -1 and keeps no entries; the
    // unsigned scan count reads it as 4294967295, which over_max() reports.
    lr.announced = count_signed ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
    // Only whole entries count: 4 + 3 * 43 + 10 bytes of scan reply leave 139 bytes after the
    // count, so present is 3 and the 10 trailing bytes are ignored.
    lr.present = std::min<std::size_t>(MAX_ROUTER_NUM, r.remaining() / entry.size);
    const std::size_t n = list_count(lr.announced, lr.present);
    auto *base = static_cast<uint8_t *>(entries);
    // n never exceeds present, so each get_fields call has a whole entry left in the Reader, which
    // still stands right after the count.
    for (std::size_t i = 0; i < n; ++i) get_fields(r, base + i * entry.size, entry);
    return lr;
}

}  // namespace

const Layout kWanCfgLayout{"platform_wan_cfg", kWanCfgSize, kWanCfgFields};
const Layout kUdpDeviceLayout{"udp_device_info", kUdpDeviceSize, kUdpDeviceFields};
const Layout kRouterDeviceLayout{"router_device_info", kRouterDeviceSize, kRouterDeviceFields};
const Layout kScanAgentLayout{"scan_agent_info", kScanAgentSize, kScanAgentFields};
const Layout kUpgradeEntryLayout{"upgrade_event_entry", kUpgradeEntrySize, kUpgradeEntryFields};
const Layout kBindLayout{"bind", kBindSize, kBindFields};
const Layout kPairResultLayout{"pair_result", kPairResultMax, kPairResultFields};
const Layout kIptvLayout{"iptv", kIptvSize, kIptvFields};
const Layout kSmartQosLayout{"smart_qos", kSmartQosSize, kSmartQosFields};
const Layout kFirewallLayout{"firewall_reload", kFirewallSize, kFirewallFields};

std::span<const MsgInfo> catalogue() { return kCatalogue; }

// Linear search; the first entry with a matching type wins.
const MsgInfo *msg_info(uint16_t type)
{
    for (const MsgInfo &m : kCatalogue)
        if (m.type == type) return &m;
    return nullptr;
}

std::size_t reply_capacity(uint16_t type)
{
    const MsgInfo *m = msg_info(type);
    // For type 23 this is 128; an Ignored or None type, or one outside the catalogue, gets the
    // frame maximum kMaxPayload.
    return m && m->reply == Reply::Layout ? m->reply_max : kMaxPayload;
}

bool encode_header(std::span<uint8_t> out, uint32_t magic, uint16_t type, uint16_t length)
{
    Writer w(out.data(), out.size());
    w.u32le(magic);
    w.u16le(type);
    w.u16le(length);
    return w.ok();
}

bool decode_header(std::span<const uint8_t> in, FrameHeader &h)
{
    Reader r(in);
    FrameHeader v;
    // h is assigned only after all three reads succeed, so on a short input the caller's header
    // keeps its earlier value.
    if (!r.u32le(v.magic) || !r.u16le(v.type) || !r.u16le(v.length)) return false;
    h = v;
    return true;
}

ReplyCheck check_reply(std::span<const uint8_t> frame, uint16_t type, std::size_t cap, FrameHeader &h)
{
    // The checks run in order, so a frame with wrong magic and an oversized length reports
    // BadHeader, and TooLong is reported ahead of OverCap whatever the cap.
    if (!decode_header(frame, h)) return ReplyCheck::Short;
    if (h.magic != kReplyMagic || h.type != type) return ReplyCheck::BadHeader;
    if (h.length > kMaxPayload) return ReplyCheck::TooLong;
    if (h.length > cap) return ReplyCheck::OverCap;
    return ReplyCheck::Ok;
}

std::span<const uint8_t> reply_payload(std::span<const uint8_t> frame, const FrameHeader &h)
{
    // Only the bytes that arrived are returned: a 20-byte frame announcing 100 gives 12 bytes, and
    // a frame of 8 bytes or fewer gives an empty span.
    if (frame.size() <= kHeaderSize) return {};
    return frame.subspan(kHeaderSize, std::min<std::size_t>(frame.size() - kHeaderSize, h.length));
}

// Each fixed-record overload pairs a struct with its Layout; the layout's size is the wire size
// both directions rely on.
std::size_t encode(const platform_wan_cfg &r, std::span<uint8_t> out) { return encode_record(&r, kWanCfgLayout, out); }
std::size_t encode(const udp_device_info &r, std::span<uint8_t> out)
{
    return encode_record(&r, kUdpDeviceLayout, out);
}
std::size_t encode(const router_device_info &r, std::span<uint8_t> out)
{
    return encode_record(&r, kRouterDeviceLayout, out);
}
std::size_t encode(const BindRecord &r, std::span<uint8_t> out) { return encode_record(&r, kBindLayout, out); }
std::size_t encode(const IptvCfg &r, std::span<uint8_t> out) { return encode_record(&r, kIptvLayout, out); }
std::size_t encode(const SmartQosCfg &r, std::span<uint8_t> out) { return encode_record(&r, kSmartQosLayout, out); }
std::size_t encode(const FirewallReload &r, std::span<uint8_t> out) { return encode_record(&r, kFirewallLayout, out); }
std::size_t encode(const PairResult &r, std::span<uint8_t> out) { return encode_record(&r, kPairResultLayout, out); }

bool decode(std::span<const uint8_t> in, platform_wan_cfg &r) { return decode_record(in, &r, kWanCfgLayout); }
bool decode(std::span<const uint8_t> in, udp_device_info &r) { return decode_record(in, &r, kUdpDeviceLayout); }
bool decode(std::span<const uint8_t> in, router_device_info &r) { return decode_record(in, &r, kRouterDeviceLayout); }
bool decode(std::span<const uint8_t> in, BindRecord &r) { return decode_record(in, &r, kBindLayout); }
bool decode(std::span<const uint8_t> in, IptvCfg &r) { return decode_record(in, &r, kIptvLayout); }
bool decode(std::span<const uint8_t> in, SmartQosCfg &r) { return decode_record(in, &r, kSmartQosLayout); }
bool decode(std::span<const uint8_t> in, FirewallReload &r) { return decode_record(in, &r, kFirewallLayout); }

std::size_t encode(const upgrade_event_info &r, std::span<uint8_t> out)
{
    // Every one of the eight entries travels; those past the count are zero
    // because the sender zeroes the record before filling it.
    Writer w(out.data(), out.size());
    // event_num is written as sent and does not limit the loop, so the payload is always
    // kUpgradeEventSize (4 + 8 * 784 = 6276) bytes.
    w.i32le(r.event_num);
    for (const upgrade_event_entry &e : r.events) put_fields(w, &e, kUpgradeEntryLayout);
    return w.ok() ? w.size() : 0;
}

bool decode(std::span<const uint8_t> in, upgrade_event_info &r)
{
    std::memset(&r, 0, sizeof r);
    // Every entry is read whatever event_num says, so the whole 6276 bytes must be present; a
    // shorter input leaves the record zero and returns false.
    if (in.size() < kUpgradeEventSize) return false;
    Reader rd(in);
    rd.i32le(r.event_num);
    for (upgrade_event_entry &e : r.events) get_fields(rd, &e, kUpgradeEntryLayout);
    return true;
}

std::size_t encode(const scan_result_info &r, std::span<uint8_t> out)
{
    // All MAX_ROUTER_NUM entries are written whatever AgentNr holds, giving the fixed 692-byte
    // layout.
    return encode_list(r.AgentNr, r.agents, MAX_ROUTER_NUM, kScanAgentLayout, out);
}

ListReply decode(std::span<const uint8_t> in, scan_result_info &r)
{
    std::memset(&r, 0, sizeof r);
    ListReply lr = decode_list(in, false, r.agents, kScanAgentLayout);
    // The kept count replaces the announced one: announced 20 with 16 entries present stores 16,
    // while lr still carries 20 so over_max() tells the caller.
    r.AgentNr = static_cast<uint32_t>(list_count(lr.announced, lr.present));
    return lr;
}

std::size_t encode(const upgrade_deivce_param_info &r, std::span<uint8_t> out)
{
    const int32_t n = r.upgrade_device_num;
    // list_count clamps the entries written to 0 through 16, but the count field carries n as it
    // stands, so -1 goes out as 0xFFFFFFFF followed by no entries.
    return encode_list(static_cast<uint32_t>(n), r.devices, list_count(n, MAX_ROUTER_NUM), kRouterDeviceLayout, out);
}

ListReply decode(std::span<const uint8_t> in, upgrade_deivce_param_info &r)
{
    std::memset(&r, 0, sizeof r);
    ListReply lr = decode_list(in, true, r.devices, kRouterDeviceLayout);
    // As with the scan result, the stored count is what list_count kept, never the raw count, so a
    // caller can walk devices up to it.
    r.upgrade_device_num = static_cast<int32_t>(list_count(lr.announced, lr.present));
    return lr;
}

std::size_t encode(const udp_device_list_info &r, std::span<uint8_t> out)
{
    const int32_t n = r.device_num;
    // Same clamping as the upgrade status list, with 255-byte device entries.
    return encode_list(static_cast<uint32_t>(n), r.devices, list_count(n, MAX_ROUTER_NUM), kUdpDeviceLayout, out);
}

ListReply decode(std::span<const uint8_t> in, udp_device_list_info &r)
{
    std::memset(&r, 0, sizeof r);
    ListReply lr = decode_list(in, true, r.devices, kUdpDeviceLayout);
    // device_num is the kept count; a negative or missing count gives 0 devices.
    r.device_num = static_cast<int32_t>(list_count(lr.announced, lr.present));
    return lr;
}

void decode(std::span<const uint8_t> in, PairResult &r)
{
    // Status and MAC text as far as they arrived: a short reply is padded
    // with zeros, so the text still ends inside its field; without a whole
    // status nothing counts.
    uint8_t whole[kPairResultMax] = {};
    // Fewer than 4 bytes copy nothing, so status reads 0 and mac is empty; more than 128 bytes are
    // cut to 128, and decode_record on the full buffer always succeeds.
    if (in.size() >= sizeof r.status) std::memcpy(whole, in.data(), std::min(in.size(), sizeof whole));
    decode_record(whole, &r, kPairResultLayout);
}

}  // namespace hc::agent
