// The agent socket's frame and record codecs: exact bytes out, and replies
// decoded safely whatever the agent sends.
#include "hostcall/core/agent_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fixed_text.h"
#include "tests/support/hex.h"

using namespace hc::agent;
using rt::Bytes;

namespace {

template <typename R>
Bytes encode_bytes(const R &r)
{
    Bytes out(kMaxFrame);
    out.resize(encode(r, out));
    return out;
}

std::string slice(const Bytes &b, std::size_t off, std::size_t n) { return rt::to_hex(b.data() + off, n); }

// `n` bytes of `c`, with no NUL anywhere.
Bytes filled(std::size_t n, char c) { return Bytes(n, static_cast<uint8_t>(c)); }

Bytes le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(AgentCatalogue, TypesNamesAndReplyCapacities)
{
    struct Row {
        uint16_t type;
        const char *name;
        uint16_t request;
        Reply reply;
        std::size_t capacity;
    };
    const Row rows[] = {
        {0, "MQTT_EXT_MSG_BIND_CFG", 288, Reply::Ignored, 8184},
        {1, "MQTT_EXT_MSG_UNBIND_CFG", 288, Reply::Ignored, 8184},
        {2, "MQTT_EXT_MSG_REBOOT", 0, Reply::Ignored, 8184},
        {3, "MQTT_EXT_MSG_RESET", 0, Reply::Ignored, 8184},
        {20, "MQTT_EXT_MSG_GET_SCAN_RESULT", 0, Reply::Layout, 692},
        {21, "MQTT_EXT_MSG_ADD_AGENT", 17, Reply::Ignored, 8184},
        {23, "MQTT_EXT_MSG_GET_PAIR_RESULT", 0, Reply::Layout, 128},
        {24, "MQTT_EXT_MSG_DEL_AGENT", 17, Reply::Ignored, 8184},
        {50, "MQTT_EXT_MSG_UPGRADE_EVENT", 6276, Reply::None, 8184},
        {53, "MQTT_EXT_MSG_GET_UPGRADE_INFO", 0, Reply::Layout, 4 + 16 * 218},
        {62, "MQTT_EXT_MSG_GET_UDP_DEVICE_INFO", 0, Reply::Layout, 4 + 16 * 255},
        {63, "MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO", 0, Reply::None, 8184},
        {64, "MQTT_EXT_MSG_SYNC_PROJECT_ID", 0, Reply::None, 8184},
        {80, "MQTT_EXT_MSG_SET_IPTV_CFG", 16, Reply::None, 8184},
        {81, "MQTT_EXT_MSG_SET_SMART_QOS_CFG", 8, Reply::None, 8184},
        {82, "MQTT_EXT_MSG_SET_WAN_CFG", 556, Reply::None, 8184},
        {83, "MQTT_EXT_MSG_FIREWALL_RELOAD", 100, Reply::None, 8184},
        {100, "MQTT_EXT_MSG_CHANNEL_QUALITY", 0, Reply::None, 8184},
    };
    EXPECT_EQ(catalogue().size(), std::size(rows));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const MsgInfo *m = msg_info(row.type);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name, row.name);
        EXPECT_EQ(m->request_size, row.request);
        EXPECT_EQ(m->reply, row.reply);
        EXPECT_EQ(reply_capacity(row.type), row.capacity);
    }
    EXPECT_EQ(msg_info(22), nullptr);
    EXPECT_EQ(reply_capacity(22), 8184u);
}

// A field missing from a description would shift every field after it on the wire.
TEST(AgentLayouts, FieldsCoverEachRecordInOrder)
{
    const Layout *layouts[] = {&kWanCfgLayout,       &kUdpDeviceLayout, &kRouterDeviceLayout, &kScanAgentLayout,
                               &kUpgradeEntryLayout, &kBindLayout,      &kPairResultLayout,   &kIptvLayout,
                               &kSmartQosLayout,     &kFirewallLayout};
    for (const Layout *l : layouts) {
        SCOPED_TRACE(l->name);
        std::size_t at = 0;
        for (const Field &f : l->fields) {
            EXPECT_EQ(f.offset, at) << f.name;
            at += f.width;
        }
        EXPECT_EQ(at, l->size);
    }
}

TEST(AgentFrame, HeaderIsLittleEndianWithBothMagics)
{
    Bytes h(8);
    ASSERT_TRUE(encode_header(h, kRequestMagic, MQTT_EXT_MSG_SET_WAN_CFG, 556));
    EXPECT_EQ(rt::to_hex(h), "72544b5a52002c02");
    ASSERT_TRUE(encode_header(h, kReplyMagic, MQTT_EXT_MSG_GET_SCAN_RESULT, 692));
    EXPECT_EQ(rt::to_hex(h), "73544b5a1400b402");
    EXPECT_FALSE(encode_header(std::span<uint8_t>(h.data(), 7), kReplyMagic, 1, 0));

    FrameHeader fh;
    ASSERT_TRUE(decode_header(rt::hex("73544b5a 6400 f81f"), fh));
    EXPECT_EQ(fh.magic, kReplyMagic);
    EXPECT_EQ(fh.type, 100);
    EXPECT_EQ(fh.length, 8184);
    EXPECT_FALSE(decode_header(rt::hex("73544b5a 6400 f8"), fh));
}

TEST(AgentFrame, ReplyAcceptancePolicy)
{
    struct Row {
        const char *frame;
        uint16_t type;
        std::size_t cap;
        ReplyCheck want;
    };
    const Row rows[] = {
        {"73544b5a 1400 0000", 20, 692, ReplyCheck::Ok},         // 8 bytes, length 0
        {"73544b5a 1400 b402", 20, 692, ReplyCheck::Ok},         // exactly the layout
        {"73544b5a 1400 b502", 20, 692, ReplyCheck::OverCap},    // one byte over the layout
        {"73544b5a 1700 8000", 23, 128, ReplyCheck::Ok},         //
        {"73544b5a 1700 8100", 23, 128, ReplyCheck::OverCap},    //
        {"73544b5a 0200 f81f", 2, 8184, ReplyCheck::Ok},         // 8184
        {"73544b5a 0200 f91f", 2, 8184, ReplyCheck::TooLong},    // 8185
        {"73544b5a 0200 ffff", 2, 65535, ReplyCheck::TooLong},   // never above 8184, whatever the buffer
        {"72544b5a 0200 0000", 2, 8184, ReplyCheck::BadHeader},  // the request magic
        {"73544b5a 0300 0000", 2, 8184, ReplyCheck::BadHeader},  // another type
        {"73544b5a 0200 00", 2, 8184, ReplyCheck::Short},        // 7 bytes
        {"", 2, 8184, ReplyCheck::Short},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.frame);
        FrameHeader h;
        EXPECT_EQ(check_reply(rt::hex(row.frame), row.type, row.cap, h), row.want);
    }
}

TEST(AgentRecords, WanRecordBytesAtTheirOffsets)
{
    platform_wan_cfg w{};
    platform::fixed_copy(w.wan_type, "pppoe");
    platform::fixed_copy(w.ppp_user, "user\"'`$(x)");
    platform::fixed_copy(w.ppp_pwd, std::string(80, 'p'));  // cut to 63 and a NUL
    platform::fixed_copy(w.ipv6_addr, "/");
    w.vid = 35;
    w.mtu = 1492;
    w.prio = 1;
    w.ip_mode = 2;
    w.wan_mode = 1;
    w.service = 1;
    w.ip_protocol = 3;
    w.auto_dns = w.auto_dns_v6 = w.ipv6_prefix_proxy = w.dail_mode = 1;
    w.napt = 1;
    w.vlan_mode = 1;
    platform::fixed_copy(w.bind, "000000000000");
    const Bytes b = encode_bytes(w);
    ASSERT_EQ(b.size(), 556u);
    EXPECT_EQ(slice(b, 0, 16), "7070706f650000000000000000000000");
    EXPECT_EQ(slice(b, 16, 12), "757365722227602428782900");  // texts travel unchanged
    EXPECT_EQ(b[80 + 62], 'p');
    EXPECT_EQ(b[80 + 63], 0);
    EXPECT_EQ(slice(b, 352, 2), "2f00");
    EXPECT_EQ(slice(b, 480, 60),
              "23000000"
              "d4050000"
              "01000000"
              "02000000"
              "01000000"
              "01000000"
              "03000000"
              "01000000"
              "01000000"
              "01000000"
              "01000000"
              "00000000"
              "00000000"
              "01000000"
              "01000000");
    EXPECT_EQ(slice(b, 540, 16), "30303030303030303030303000000000");

    platform_wan_cfg back;
    ASSERT_TRUE(decode(b, back));
    EXPECT_EQ(encode_bytes(back), b);
    EXPECT_FALSE(decode(std::span<const uint8_t>(b.data(), 555), back));
    EXPECT_EQ(back.vid, 0u);  // a short record leaves nothing half-read
}

TEST(AgentRecords, SmallPayloadsByteForByte)
{
    EXPECT_EQ(rt::to_hex(encode_bytes(IptvCfg{1, 1, 45, 4})), "01000000010000002d00000004000000");
    EXPECT_EQ(rt::to_hex(encode_bytes(IptvCfg{-1, 0, 4094, 0})), "ffffffff00000000fe0f000000000000");
    EXPECT_EQ(rt::to_hex(encode_bytes(SmartQosCfg{1, 0})), "0100000000000000");

    FirewallReload fw{};
    platform::fixed_copy(fw.command, "reload_config;/etc/init.d/firewall reload");
    const Bytes f = encode_bytes(fw);
    ASSERT_EQ(f.size(), 100u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 41), "reload_config;/etc/init.d/firewall reload");
    EXPECT_EQ(f[41], 0);
    EXPECT_EQ(f[99], 0);

    BindRecord bind{};
    platform::fixed_copy(bind.server, "cloud.example");
    platform::fixed_copy(bind.user_id, "u1");
    platform::fixed_copy(bind.timestamp, "1700000000");
    platform::fixed_copy(bind.group_name, "g");
    platform::fixed_copy(bind.topic, "t/1");
    const Bytes r = encode_bytes(bind);
    ASSERT_EQ(r.size(), 288u);
    EXPECT_EQ(slice(r, 0, 14), rt::to_hex(reinterpret_cast<const uint8_t *>("cloud.example"), 14));
    EXPECT_EQ(slice(r, 64, 3), "753100");
    EXPECT_EQ(slice(r, 128, 11), "3137303030303030303000");
    EXPECT_EQ(slice(r, 160, 2), "6700");
    EXPECT_EQ(slice(r, 224, 4), "742f3100");
    EXPECT_EQ(encode_bytes(BindRecord{}), Bytes(288, 0));
}

TEST(AgentRecords, UpgradeEventCarriesAllEightEntries)
{
    upgrade_event_info ev{};
    ev.event_num = 2;
    platform::fixed_copy(ev.events[0].attr1, "a1");
    platform::fixed_copy(ev.events[0].attr2, "a2");
    platform::fixed_copy(ev.events[0].attr3, "a3");
    platform::fixed_copy(ev.events[0].mac_list, "aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02");
    platform::fixed_copy(ev.events[0].attr4, std::string(600, 'u'));
    platform::fixed_copy(ev.events[1].attr1, "b1");
    const Bytes b = encode_bytes(ev);
    ASSERT_EQ(b.size(), 6276u);
    EXPECT_EQ(slice(b, 0, 4), "02000000");
    EXPECT_EQ(slice(b, 4, 3), "613100");
    EXPECT_EQ(slice(b, 4 + 32, 3), "613200");
    EXPECT_EQ(slice(b, 4 + 80, 3), "613300");
    EXPECT_EQ(b[4 + 144], 'a');
    EXPECT_EQ(b[4 + 272 + 510], 'u');
    EXPECT_EQ(b[4 + 272 + 511], 0);
    EXPECT_EQ(slice(b, 4 + 784, 3), "623100");
    EXPECT_EQ(Bytes(b.begin() + 4 + 2 * 784, b.end()), Bytes(6 * 784, 0));

    upgrade_event_info back;
    ASSERT_TRUE(decode(b, back));
    EXPECT_EQ(encode_bytes(back), b);
    EXPECT_FALSE(decode(std::span<const uint8_t>(b.data(), 6275), back));
}

// ---- replies: short, over-counted, unterminated ----

TEST(AgentReplies, ScanResult)
{
    const Bytes agent0 = cat({rt::hex("001122334455"), filled(37, 'S')});  // SSID without a NUL
    const Bytes agent1 = cat({rt::hex("66778899aabb"), Bytes{'m', 'e', 's', 'h', 0}, Bytes(32, 0)});
    struct Row {
        const char *what;
        Bytes reply;
        int64_t announced;
        std::size_t present;
        uint32_t count;
    };
    const Row rows[] = {
        {"nothing (time-out)", {}, 0, 0, 0},
        {"count only", le32(2), 2, 0, 0},
        {"count larger than what arrived", cat({le32(3), agent0, agent1}), 3, 2, 2},
        {"half an entry", cat({le32(2), agent0, Bytes(agent1.begin(), agent1.begin() + 20)}), 2, 1, 1},
        {"count smaller than the entries", cat({le32(1), agent0, agent1}), 1, 2, 1},
        {"count above 16", cat({le32(17), agent0, agent1}), 17, 2, 2},
        {"count 2^32-1", cat({le32(0xffffffff), agent0}), 0xffffffff, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        scan_result_info s;
        std::memset(&s, 0xa5, sizeof s);
        const ListReply lr = decode(row.reply, s);
        EXPECT_EQ(lr.announced, row.announced);
        EXPECT_EQ(lr.present, row.present);
        EXPECT_EQ(lr.over_max(), row.announced > 16);
        EXPECT_EQ(s.AgentNr, row.count);
        for (std::size_t i = 0; i < 16; ++i) {
            if (i < s.AgentNr) continue;
            EXPECT_EQ(s.agents[i].ssid[0], 0) << i;  // nothing stale past the count
        }
        if (s.AgentNr >= 1) {
            EXPECT_EQ(rt::to_hex(s.agents[0].mac, 6), "001122334455");
            EXPECT_EQ(std::string(s.agents[0].ssid), std::string(36, 'S'));
        }
        if (s.AgentNr >= 2) {
            EXPECT_STREQ(s.agents[1].ssid, "mesh");
        }
    }

    scan_result_info full{};
    full.AgentNr = 16;
    for (auto &a : full.agents) platform::fixed_copy(a.ssid, "x");
    const Bytes b = encode_bytes(full);
    ASSERT_EQ(b.size(), 692u);
    scan_result_info back;
    EXPECT_EQ(decode(b, back).present, 16u);
    EXPECT_EQ(encode_bytes(back), b);
}

TEST(AgentReplies, UpgradeStatusList)
{
    router_device_info d{};
    platform::fixed_copy(d.device_mac, "AA:BB:CC:DD:EE:01");
    platform::fixed_copy(d.device_ip, "192.168.1.2");
    d.upgrade_status = DOWNLOAD_SUCCESS;
    d.upgrade_time = 180;
    const Bytes dev = encode_bytes(d);
    ASSERT_EQ(dev.size(), 218u);
    EXPECT_EQ(slice(dev, 212, 6), "03000000b400");
    Bytes unterminated = dev;
    std::memset(unterminated.data(), 'M', 32);

    struct Row {
        const char *what;
        Bytes reply;
        int64_t announced;
        int32_t count;
    };
    const Row rows[] = {
        {"nothing", {}, 0, 0},
        {"three bytes of a count", rt::hex("010000"), 0, 0},
        {"negative count", cat({le32(0xffffffff), dev}), -1, 0},
        {"two of two", cat({le32(2), dev, unterminated}), 2, 2},
        {"count larger than what arrived", cat({le32(5), dev, unterminated}), 5, 2},
        {"count above 16", cat({le32(40), dev}), 40, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        upgrade_deivce_param_info u;
        const ListReply lr = decode(row.reply, u);
        EXPECT_EQ(lr.announced, row.announced);
        EXPECT_EQ(u.upgrade_device_num, row.count);
        if (u.upgrade_device_num >= 1) {
            EXPECT_STREQ(u.devices[0].device_mac, "AA:BB:CC:DD:EE:01");
            EXPECT_STREQ(u.devices[0].device_ip, "192.168.1.2");
            EXPECT_EQ(u.devices[0].upgrade_status, DOWNLOAD_SUCCESS);
            EXPECT_EQ(u.devices[0].upgrade_time, 180);
        }
        if (u.upgrade_device_num >= 2) {
            EXPECT_EQ(std::string(u.devices[1].device_mac), std::string(31, 'M'));
        }
    }
}

TEST(AgentReplies, DiscoveredDeviceList)
{
    udp_device_info d{};
    d.udp_device_type = 2;
    std::memcpy(d.mac, "\x00\x11\x22\x33\x44\x55", 6);
    platform::fixed_copy(d.device_pn_type, "PN-1");
    platform::fixed_copy(d.vendor_info, "ROUTER-ZELKver");
    platform::fixed_copy(d.project_id, "p1");
    platform::fixed_copy(d.customer_model, "cm");
    platform::fixed_copy(d.software_version, "sw");
    platform::fixed_copy(d.pri_model, "pm");
    platform::fixed_copy(d.hardware_version, "hw");
    d.info_update_time_seconds = 1000;
    d.run_time_seconds = -2;
    const Bytes dev = encode_bytes(d);
    ASSERT_EQ(dev.size(), 255u);
    EXPECT_EQ(slice(dev, 0, 7), "02001122334455");
    EXPECT_EQ(slice(dev, 7, 5), "504e2d3100");
    EXPECT_EQ(slice(dev, 39, 2), "524f");
    EXPECT_EQ(slice(dev, 247, 8), "e8030000feffffff");
    Bytes hostile = dev;
    std::memset(hostile.data() + 7, 'x', 248 - 7);  // every text full to its last byte

    udp_device_list_info l;
    const ListReply lr = decode(cat({le32(3), dev, hostile}), l);
    EXPECT_EQ(lr.announced, 3);
    EXPECT_EQ(lr.present, 2u);
    ASSERT_EQ(l.device_num, 2);
    EXPECT_STREQ(l.devices[0].vendor_info, "ROUTER-ZELKver");
    EXPECT_EQ(l.devices[0].run_time_seconds, -2);
    EXPECT_EQ(std::string(l.devices[1].device_pn_type), std::string(31, 'x'));
    EXPECT_EQ(std::string(l.devices[1].vendor_info), std::string(47, 'x'));
    EXPECT_EQ(std::string(l.devices[1].hardware_version), std::string(31, 'x'));

    udp_device_list_info two{};
    two.device_num = 2;
    two.devices[0] = d;
    two.devices[1] = d;
    const Bytes b = encode_bytes(two);
    EXPECT_EQ(b.size(), 4u + 2 * 255);
    udp_device_list_info back;
    decode(b, back);
    EXPECT_EQ(encode_bytes(back), b);
}

TEST(AgentReplies, PairResult)
{
    struct Row {
        const char *what;
        Bytes reply;
        int32_t status;
        std::string mac;
    };
    const Row rows[] = {
        {"nothing: still pairing", {}, 0, ""},
        {"half a status", rt::hex("0100"), 0, ""},
        {"status only", le32(1), 1, ""},
        {"status and MAC", cat({le32(7), Bytes{'a', 'a', ':', 'b', 'b', 0}}), 7, "aa:bb"},
        {"MAC without NUL", cat({le32(2), filled(124, 'm')}), 2, std::string(123, 'm')},
        {"longer than 128", cat({le32(1), filled(300, 'z')}), 1, std::string(123, 'z')},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        PairResult p;
        std::memset(&p, 0x5a, sizeof p);
        decode(row.reply, p);
        EXPECT_EQ(p.status, row.status);
        EXPECT_EQ(std::string(p.mac), row.mac);
    }
    PairResult p{};
    p.status = 1;
    platform::fixed_copy(p.mac, "aa:bb:cc:dd:ee:ff");
    const Bytes b = encode_bytes(p);
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(slice(b, 0, 5), "0100000061");
}

}  // namespace
