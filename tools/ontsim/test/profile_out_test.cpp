// Deliveries written back as profile lines: each value in the form provgen
// reads back to the same bytes, and what cannot be written refused with a
// reason instead of being written wrong.
#include "tools/ontsim/profile_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/hex.h"
#include "uplinkd/oam/oam_mib_build.h"

namespace {

using rt::Bytes;

// A 48-byte OMCI message; `contents` is the mask and the values, in hex.
Bytes omci(uint8_t type, uint16_t cls, uint16_t inst, const std::string &contents)
{
    Bytes m = {0x80, 0x01, type, 0x0A, uint8_t(cls >> 8), uint8_t(cls), uint8_t(inst >> 8), uint8_t(inst)};
    const Bytes c = rt::hex(contents);
    m.insert(m.end(), c.begin(), c.end());
    m.resize(48, 0);
    return m;
}

Bytes text_hex(const std::string &s, size_t width)
{
    Bytes b(s.begin(), s.end());
    b.resize(width, 0);
    return b;
}

std::string hex_of(const Bytes &b) { return rt::to_hex(b); }

// An OAM set request carrying `value` under `leaf`, in containers of at most
// 128 bytes.
Bytes oam(uint16_t leaf, const Bytes &value, int instance = -1, uint8_t opcode = 3)
{
    Bytes p = {0x11, 0x22, 0x33, opcode};
    if (instance >= 0) p.insert(p.end(), {0x37, 0x00, 0x01, 0x04, 0, 0, uint8_t(instance >> 8), uint8_t(instance)});
    for (size_t at = 0; at < value.size(); at += 128) {
        const size_t n = std::min<size_t>(128, value.size() - at);
        p.insert(p.end(), {0xC7, uint8_t(leaf >> 8), uint8_t(leaf), uint8_t(n == 128 ? 0 : n)});
        p.insert(p.end(), value.begin() + long(at), value.begin() + long(at + n));
    }
    return p;
}

Bytes mqtt(const std::string &addr, uint8_t reserved = 0)
{
    Bytes v(sizeof(oam_mqtt_view), 0);
    v[offsetof(oam_mqtt_view, enable)] = 1;
    std::copy(addr.begin(), addr.end(), v.begin() + offsetof(oam_mqtt_view, server_addr));
    v[offsetof(oam_mqtt_view, reserved)] = reserved;
    return v;
}

Bytes wan4_list(uint16_t count)
{
    Bytes v = {0, uint8_t(count)};
    for (uint16_t i = 0; i < count; ++i) {
        Bytes e(sizeof(oam_wan_v4_entry), 0);
        e[offsetof(oam_wan_v4_entry, wan_id) + 1] = uint8_t(i + 1);
        e[offsetof(oam_wan_v4_entry, ipv4_addr)] = 192, e[offsetof(oam_wan_v4_entry, ipv4_addr) + 3] = 7;
        v.insert(v.end(), e.begin(), e.end());
    }
    return v;
}

struct Delivery {
    bool is_omci;
    Bytes data;
};

struct Written {
    std::string out, why, notes;
};

Written write_all(const std::vector<Delivery> &in)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    profile_out out(f);
    Written w;
    for (const Delivery &d : in) {
        std::string why;
        std::vector<std::string> notes;
        const bool ok = d.is_omci ? out.omci(d.data.data(), d.data.size(), why, notes)
                                  : out.oam(d.data.data(), d.data.size(), why, notes);
        if (!ok) w.why += why + "\n";
        for (const auto &n : notes) w.notes += n + "\n";
    }
    out.finish();
    std::fclose(f);
    w.out.assign(buf, len);
    std::free(buf);
    return w;
}

TEST(ProfileOut, WritesWhatProvgenReadsBackAndRefusesTheRest)
{
    const std::string key1(22, 'a'), key2(22, 'b');
    const struct {
        const char *what;
        std::vector<Delivery> in;
        std::string out, why = "", notes = "";
    } cases[] = {
        {"addresses dotted, a mask as a number, several attributes of one Set",
         {{true, omci(0x48, 30005, 0, "e000 c0a80101 ffffff00 c0a801fe")}},
         "omci 30005 0 ip_address 192.168.1.1\nomci 30005 0 mask 4294967040\nomci 30005 0 gateway 192.168.1.254\n"},
        {"a MAC and an IPv6 address",
         {{true, omci(0x48, 134, 1, "4000 001122aabbcc")},
          {true, omci(0x48, 30007, 0, "8000 20010db8000000000000000000000001")}},
         "omci 134 1 mac_addr 00:11:22:aa:bb:cc\nomci 30007 0 ip_address 2001:db8::1\n"},
        {"a text over three pieces, the last kept shorter than it travels",
         {{true, omci(0x48, 30101, 2, "0200" + hex_of(text_hex(key1, 22)))},
          {true, omci(0x48, 30101, 2, "0100" + hex_of(text_hex(key2, 22)))},
          {true, omci(0x48, 30101, 2, "0080" + hex_of(text_hex("xyz", 22)))}},
         "omci 30101 2 key " + key1 + key2 + "xyz\n"},
        {"pieces out of order stay apart",
         {{true, omci(0x48, 30002, 0, "2000" + hex_of(text_hex("tail", 20)))},
          {true, omci(0x48, 30002, 0, "4000" + hex_of(text_hex("head", 20)))},
          {true, omci(0x48, 30314, 0, "8000 01")}},
         "omci 30002 0 name2 tail\nomci 30002 0 name1 head\nomci 30314 0 stun_status 1\n"},
        {"a Create is written as the Set the agent takes it for",
         {{true, omci(0x44, 30314, 0, "8000 01")}},
         "omci 30314 0 stun_status 1\n",
         "",
         "OMCI Create of 30314/0 written as a Set, as the agent takes it\n"},
        {"what a profile cannot say",
         {{true, omci(0x46, 30314, 0, "")},
          {true, omci(0x49, 30314, 0, "8000")},
          {true, omci(0x48, 9999, 0, "8000 01")},
          {true, omci(0x48, 30311, 0, "fc00")},
          {true, omci(0x48, 30311, 0, "0200 6162016300")},
          {true, Bytes(47, 0)}},
         "",
         "OMCI Delete of 30314/0: a profile holds no deletions\n"
         "OMCI action 9 on 30314/0 is neither Create, Set nor Delete\n"
         "OMCI class 9999 is not one the agent knows\n"
         "OMCI Set of 30311/0: its attribute mask selects more values than the message holds\n"
         "OMCI 30311/0 acs_username1 holds bytes a profile line cannot carry\n"
         "OMCI data of 47 bytes, not one 48-byte message\n"},
        {"an OAM object, its zero fields left out",
         {{false, oam(OAM_LEAF_MQTT, mqtt("mq.example"))}},
         "oam mqtt enable=1 server_addr=mq.example\n"},
        {"an OAM object's instance; bytes outside its fields",
         {{false, oam(OAM_LEAF_MQTT, mqtt("mq.example", 9), 7)}},
         "oam mqtt 7 enable=1 server_addr=mq.example\n",
         "",
         "OAM mqtt: 1 bytes outside its fields are not zero and are left out\n"},
        {"a WAN list of two entries",
         {{false, oam(OAM_LEAF_WAN_V4_LIST, wan4_list(2))}},
         "oam wan4 wan_id=1 ipv4_addr=192.0.0.7\n",
         "",
         "OAM wan4 list of 2 entries: a profile line holds the first\n"},
        {"OAM that a profile cannot say",
         {{false, oam(OAM_LEAF_MQTT, mqtt("mq.example"), -1, 1)},
          {false, oam(0x1234, Bytes(4, 1))},
          {false, oam(OAM_LEAF_MQTT, mqtt("two words"))},
          {false, Bytes{0x11, 0x22, 0x33}}},
         "",
         "OAM opcode 1 is not a set request\n"
         "OAM leaf 0x1234 is not an object a profile names\n"
         "OAM mqtt server_addr holds bytes a profile line cannot carry\n"
         "OAM data of 3 bytes with shorter than 4 bytes\n"},
    };
    for (const auto &c : cases) {
        const Written w = write_all(c.in);
        EXPECT_EQ(w.out, c.out) << c.what;
        EXPECT_EQ(w.why, c.why) << c.what;
        EXPECT_EQ(w.notes, c.notes) << c.what;
    }
}

}  // namespace
