#include "uplinkd/lldp/lldp_build.h"

#include <cstring>

#include "platform/fixed_text.h"
#include "platform/wire.h"
#include "uplinkd/port/device_api.h"

const uint8_t g_lldp_org_oui[3] = {0x5E, 0x2B, 0x91};

namespace {

using platform::wire::Writer;

const uint8_t kLldpMulticast[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E};
constexpr uint32_t kTlvMaxLen = 511;

void write_hdr(Writer &w, uint8_t type, uint32_t len)
{
    w.u16be(static_cast<uint16_t>((type & 0x7F) << 9 | (len & 0x1FF)));
}

// A text TLV, or nothing for a null, empty or over-long text.
void write_text_tlv(Writer &w, uint8_t type, const char *text)
{
    if (!text) return;
    const size_t n = std::strlen(text);
    if (n == 0 || n > kTlvMaxLen) return;
    write_hdr(w, type, static_cast<uint32_t>(n));
    w.bytes(text, n);
}

// Lets `fill` write into the packer's free space and moves the packer past
// what it wrote. A packer that has failed, or has no buffer, takes nothing:
// the writer then has no room, and its overflow marks the packer.
template <typename Fill>
void pack(lldp_packer *packer, Fill fill)
{
    if (!packer) return;
    const bool open = packer->error == 0 && packer->start;
    Writer w(open ? packer->cur : nullptr, open ? packer->capacity - packer->used : 0);
    fill(w);
    packer->cur += w.size();
    packer->used += static_cast<uint32_t>(w.size());
    if (!w.ok()) packer->error = -1;
}

}  // namespace

const uint8_t *lldp_build_default_org_oui() { return g_lldp_org_oui; }

void lldp_build_packer_init(lldp_packer *packer, uint8_t *buf, uint32_t size)
{
    if (!packer) return;
    packer->start = buf;
    packer->cur = buf;
    packer->capacity = size;
    packer->used = 0;
    packer->error = 0;
}

void lldp_build_write(lldp_packer *packer, const void *bytes, uint32_t count)
{
    if (!bytes || count == 0) return;
    pack(packer, [&](Writer &w) { w.bytes(bytes, count); });
}

int lldp_build_prepare_org(int subtype, const uint8_t *data, uint32_t len, lldp_org_entry *entry)
{
    if (!entry || len > LLDP_ORG_MAX_PAYLOAD || (!data && len != 0)) return -1;
    entry->subtype = subtype;
    entry->data = data;
    entry->len = len;
    return 0;
}

int lldp_build_frame(lldp_packer *packer, const lldp_frame_desc *desc)
{
    if (!packer || !desc || !desc->chassis_mac || !desc->port_mac || !packer->start || packer->capacity == 0) return -1;

    pack(packer, [desc](Writer &w) {
        w.bytes(kLldpMulticast, 6);
        w.bytes(desc->port_mac, 6);
        w.u16be(LLDP_DEV_ETHERTYPE);

        write_hdr(w, 1, 7);
        w.u8(4);  // chassis ID subtype: MAC address
        w.bytes(desc->chassis_mac, 6);
        write_hdr(w, 2, 7);
        w.u8(3);  // port ID subtype: MAC address
        w.bytes(desc->port_mac, 6);
        write_hdr(w, 3, 2);
        w.u16be(desc->ttl);

        write_text_tlv(w, 4, desc->port_desc);
        write_text_tlv(w, 5, desc->system_name);
        write_text_tlv(w, 6, desc->system_desc);

        write_hdr(w, 7, 4);
        w.u16be(desc->sys_caps);
        w.u16be(desc->sys_caps_enabled);

        const uint32_t mgmt_len = uint32_t{desc->mgmt_addr_len} + desc->mgmt_oid_len + 8;
        if (desc->mgmt_addr && desc->mgmt_addr_len != 0 && mgmt_len <= kTlvMaxLen) {
            write_hdr(w, 8, mgmt_len);
            w.u8(static_cast<uint8_t>(desc->mgmt_addr_len + 1));
            w.u8(desc->mgmt_addr_subtype);
            w.bytes(desc->mgmt_addr, desc->mgmt_addr_len);
            w.u8(desc->mgmt_if_subtype);
            w.u32be(desc->mgmt_if_number);
            w.u8(desc->mgmt_oid_len);
            if (desc->mgmt_oid) w.bytes(desc->mgmt_oid, desc->mgmt_oid_len);
        }

        for (uint8_t i = 0; desc->orgs && i < desc->org_count; ++i) {
            const lldp_org_entry &e = desc->orgs[i];
            if ((e.len != 0 && !e.data) || e.len + 4 > kTlvMaxLen) continue;
            write_hdr(w, 127, 4 + e.len);
            w.bytes(g_lldp_org_oui, 3);
            w.u8(static_cast<uint8_t>(e.subtype));
            if (e.data) w.bytes(e.data, e.len);
        }

        write_hdr(w, 0, 0);
    });
    return packer->error != 0 ? -1 : 0;
}

int lldp_build_frame_by_ifname(const char *ifname, const lldp_org_entry *orgs, uint8_t org_count, uint8_t *out,
                               size_t out_size, size_t *out_len)
{
    if (out_len) *out_len = 0;
    if (!out_len || !out || out_size == 0) return -1;

    char port[32];
    platform::fixed_copy(port, (ifname && ifname[0]) ? ifname : "br-lan");

    lldp_dev_caps caps{};
    if (lldp_dev_get_caps(port, &caps) != 0) return -1;

    lldp_frame_desc d{};
    d.chassis_mac = caps.chassis_mac;
    d.port_mac = caps.chassis_mac;
    d.ttl = caps.ttl;
    d.port_desc = caps.port_desc;
    d.system_name = caps.system_name;
    d.system_desc = caps.system_desc;
    d.sys_caps = caps.sys_caps;
    d.sys_caps_enabled = caps.sys_caps_enabled;
    d.mgmt_addr_subtype = caps.mgmt_addr_subtype;
    d.mgmt_addr = caps.mgmt_addr;
    d.mgmt_addr_len = caps.mgmt_addr_len;
    d.mgmt_if_subtype = caps.mgmt_if_subtype;
    d.mgmt_if_number = caps.mgmt_if_number;
    d.mgmt_oid = caps.mgmt_oid;
    d.mgmt_oid_len = caps.mgmt_oid_len;
    d.orgs = orgs;
    d.org_count = org_count;

    lldp_packer p{};
    const uint32_t cap = out_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(out_size);
    lldp_build_packer_init(&p, out, cap);
    if (lldp_build_frame(&p, &d) != 0) return -1;
    *out_len = p.used;
    return 0;
}
