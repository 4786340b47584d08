// Two walks over the LLDPDU. The first checks every TLV and works out what
// the record will hold and how large its block is; the second copies into
// that one block. Records come first in the block (all pointer-aligned),
// the byte buffers they point to after them.
#include "uplinkd/lldp/lldp_parse.h"

#include <cassert>
#include <cstring>
#include <new>

#include "platform/alloc.h"
#include "platform/wire.h"

namespace {

using platform::wire::Reader;

constexpr uint16_t kEtherTypeLldp = 0x88CC;
constexpr size_t kEthHeaderLen = 14;

enum : uint8_t {
    kTlvEnd = 0,
    kTlvChassisId = 1,
    kTlvPortId = 2,
    kTlvTtl = 3,
    kTlvPortDesc = 4,
    kTlvSystemName = 5,
    kTlvSystemDesc = 6,
    kTlvSystemCap = 7,
    kTlvMgmtAddr = 8,
    kTlvOrg = 127,
};

// Carved one after another, each record leaves the next one aligned; the
// capabilities record, the only one with a smaller alignment, goes last.
static_assert(alignof(lldp_info) == alignof(void *) && alignof(lldp_text_tlv) == alignof(void *) &&
              alignof(lldp_mgmt_tlv) == alignof(void *) && alignof(lldp_org_tlv) == alignof(void *));
static_assert(alignof(lldp_cap_tlv) <= alignof(void *));

lldp_tlv_hdr make_hdr(uint16_t word)
{
    lldp_tlv_hdr h{};
    h.type = static_cast<uint16_t>(word >> 9);
    h.length = static_cast<uint16_t>(word & 0x1FF);
    return h;
}

// One TLV: its header and a reader over exactly its value.
struct Tlv {
    lldp_tlv_hdr hdr{};
    Reader value;
};

// Reads the TLV at the reader; false when its header or value runs past the
// end. This and the other helpers that run once per TLV are forced inline:
// at -Os they would stay calls, each dearer than its body.
[[gnu::always_inline]] inline bool next_tlv(Reader &r, Tlv &t)
{
    uint16_t word = 0;
    if (!r.u16be(word)) return false;
    t.hdr = make_hdr(word);
    return r.sub(t.hdr.length, t.value);
}

// A management address: exactly the address-string length L (not 0), the
// address subtype, L - 1 address bytes, the interface subtype and number,
// the OID length N and N OID bytes. Anything short or left over refuses it.
struct Mgmt {
    lldp_mgmt_tlv rec{};
    const uint8_t *addr = nullptr;
    const uint8_t *oid = nullptr;
};

bool read_mgmt(const Tlv &t, Mgmt &m)
{
    Reader v = t.value;
    m.rec.hdr = t.hdr;
    if (!v.u8(m.rec.addr_str_len) || m.rec.addr_str_len == 0) return false;
    if (!v.u8(m.rec.addr_subtype) || !v.take(m.rec.addr_str_len - 1u, m.addr)) return false;
    if (!v.u8(m.rec.if_subtype) || !v.u32be(m.rec.if_number) || !v.u8(m.rec.oid_len)) return false;
    return v.take(m.rec.oid_len, m.oid) && v.remaining() == 0;
}

size_t oid_bytes(const lldp_mgmt_tlv &m) { return m.oid_len ? m.oid_len + 1u : 0; }

// What the first walk found. Of the text and capability TLVs only the last
// of each type counts; the management and vendor TLVs it accepted all lie
// between list_begin and list_end, which the second walk goes over again.
struct Plan {
    Tlv chassis, port, ttl;
    Tlv text[3];  // port description, system name, system description
    bool has_text[3] = {};
    Tlv cap;
    bool has_cap = false;
    const uint8_t *list_begin = nullptr;
    const uint8_t *list_end = nullptr;
    size_t mgmt = 0, org = 0;
    size_t records = 0;  // where the byte buffers begin
    size_t size = 0;     // of the whole block
};

lldp_text_tlv *lldp_info::*const kTextSlot[3] = {&lldp_info::port_desc, &lldp_info::system_name,
                                                 &lldp_info::system_desc};

bool read_id(Reader &r, uint8_t type, Tlv &t) { return next_tlv(r, t) && t.hdr.type == type && t.hdr.length >= 1; }

// The first walk. False rejects the LLDPDU: the chassis ID, port ID and TTL
// must open it in this order, and no TLV may run past its end.
bool plan(const uint8_t *lldpdu, size_t len, Plan &p)
{
    Reader r(lldpdu, len);
    if (!read_id(r, kTlvChassisId, p.chassis) || !read_id(r, kTlvPortId, p.port)) return false;
    if (!next_tlv(r, p.ttl) || p.ttl.hdr.type != kTlvTtl || p.ttl.hdr.length != 2) return false;

    size_t bytes = (p.chassis.hdr.length - 1u) + (p.port.hdr.length - 1u);
    // A lone trailing byte cannot hold a header: decoding ends there and
    // keeps what came before it.
    while (r.remaining() >= 2) {
        const uint8_t *at = r.data();
        Tlv t;
        if (!next_tlv(r, t)) return false;
        const unsigned type = t.hdr.type;
        if (type == kTlvEnd) break;
        if (type >= kTlvPortDesc && type <= kTlvSystemDesc) {
            p.text[type - kTlvPortDesc] = t;  // a repeated one replaces the first
            p.has_text[type - kTlvPortDesc] = true;
            continue;
        }
        if (type == kTlvSystemCap) {
            if (t.hdr.length == 4) {
                p.cap = t;
                p.has_cap = true;
            }
            continue;
        }
        if (type == kTlvMgmtAddr) {
            Mgmt m;
            if (!read_mgmt(t, m)) continue;
            ++p.mgmt;
            bytes += (m.rec.addr_str_len - 1u) + oid_bytes(m.rec);
        } else if (type == kTlvOrg && t.hdr.length >= 4) {
            ++p.org;
            bytes += t.hdr.length - 4u;
        } else {
            continue;  // no decoder for the type, or one it refuses: passed over whole
        }
        if (!p.list_begin) p.list_begin = at;
        p.list_end = r.data();
    }

    size_t records = sizeof(lldp_info) + (p.mgmt + p.org) * sizeof(void *) + p.mgmt * sizeof(lldp_mgmt_tlv) +
                     p.org * sizeof(lldp_org_tlv);
    for (int k = 0; k < 3; ++k) {
        if (!p.has_text[k]) continue;
        records += sizeof(lldp_text_tlv);
        bytes += p.text[k].hdr.length + 1u;
    }
    if (p.has_cap) records += sizeof(lldp_cap_tlv);
    p.records = records;
    p.size = records + bytes;
    return true;
}

// Hands out the block the first walk sized: records from the front, byte
// buffers from where the records end.
struct Carve {
    uint8_t *rec;
    uint8_t *buf;

    template <typename T>
    T *record()
    {
        T *p = ::new (static_cast<void *>(rec)) T{};
        rec += sizeof(T);
        return p;
    }
    // Room for n pointers, each set as its record is placed.
    template <typename T>
    T **pointers(size_t n)
    {
        T **p = reinterpret_cast<T **>(rec);
        rec += n * sizeof(T *);
        return p;
    }
    // n bytes of src and `nul` zero bytes after them; null when that is nothing.
    [[gnu::always_inline]] uint8_t *bytes(const uint8_t *src, size_t n, size_t nul = 0)
    {
        if (n + nul == 0) return nullptr;
        uint8_t *p = buf;
        if (n) std::memcpy(p, src, n);
        if (nul) std::memset(p + n, 0, nul);
        buf += n + nul;
        return p;
    }
};

[[gnu::always_inline]] inline void fill_id(Carve &c, const Tlv &t, lldp_id_tlv &out)
{
    Reader v = t.value;
    out.hdr = t.hdr;
    v.u8(out.subtype);
    out.value = c.bytes(v.data(), v.remaining());
}

// The second walk: everything the plan accepted, into the block.
lldp_info *fill(void *block, const Plan &p)
{
    Carve c{static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + p.records};
    lldp_info *info = c.record<lldp_info>();
    if (p.mgmt) info->mgmt_addrs = c.pointers<lldp_mgmt_tlv>(p.mgmt);
    if (p.org) info->org_tlvs = c.pointers<lldp_org_tlv>(p.org);

    fill_id(c, p.chassis, info->chassis_id);
    fill_id(c, p.port, info->port_id);
    Reader ttl = p.ttl.value;
    info->ttl.hdr = p.ttl.hdr;
    ttl.u16be(info->ttl.seconds);

    for (int k = 0; k < 3; ++k) {
        if (!p.has_text[k]) continue;
        auto *t = c.record<lldp_text_tlv>();
        t->hdr = p.text[k].hdr;
        t->text = reinterpret_cast<char *>(c.bytes(p.text[k].value.data(), p.text[k].hdr.length, 1));
        info->*kTextSlot[k] = t;
    }

    // The span holds whole TLVs, each checked by the first walk.
    Reader r(p.list_begin, static_cast<size_t>(p.list_end - p.list_begin));
    Tlv t;
    while (next_tlv(r, t)) {
        if (t.hdr.type == kTlvMgmtAddr) {
            Mgmt m;
            if (!read_mgmt(t, m)) continue;
            auto *rec = c.record<lldp_mgmt_tlv>();
            *rec = m.rec;
            rec->addr = c.bytes(m.addr, m.rec.addr_str_len - 1u);
            rec->oid = c.bytes(m.oid, m.rec.oid_len, m.rec.oid_len ? 1 : 0);
            info->mgmt_addrs[info->mgmt_count++] = rec;
        } else if (t.hdr.type == kTlvOrg && t.hdr.length >= 4) {
            auto *rec = c.record<lldp_org_tlv>();
            rec->hdr = t.hdr;
            t.value.copy(rec->oui, sizeof rec->oui);
            t.value.u8(rec->subtype);
            rec->data = c.bytes(t.value.data(), t.value.remaining());
            info->org_tlvs[info->org_count++] = rec;
        }
    }

    if (p.has_cap) {
        auto *cap = c.record<lldp_cap_tlv>();
        Reader v = p.cap.value;
        cap->hdr = p.cap.hdr;
        v.u16be(cap->caps);
        v.u16be(cap->enabled);
        info->system_cap = cap;
    }
    assert(c.rec == static_cast<uint8_t *>(block) + p.records);
    assert(c.buf == static_cast<uint8_t *>(block) + p.size);
    return info;
}

}  // namespace

int lldp_parse_eth_lldpdu(const uint8_t *frame, size_t len, const uint8_t **lldpdu, size_t *lldpdu_len)
{
    if (!frame || !lldpdu || !lldpdu_len || len < kEthHeaderLen) return -1;
    Reader r(frame, len);
    uint16_t ether_type = 0;
    if (!r.skip(12) || !r.u16be(ether_type) || ether_type != kEtherTypeLldp) return -1;
    *lldpdu = frame + kEthHeaderLen;
    *lldpdu_len = len - kEthHeaderLen;
    return 0;
}

int lldp_parse_tlv_header(const uint8_t **cursor, lldp_tlv_hdr *hdr)
{
    if (!cursor || !*cursor || !hdr) return -1;
    Reader r(*cursor, 2);
    uint16_t word = 0;
    r.u16be(word);
    *hdr = make_hdr(word);
    *cursor += 2;
    return 0;
}

lldp_info *lldp_parse_packet(const uint8_t *lldpdu, size_t len)
{
    if (!lldpdu || len == 0) return nullptr;
    Plan p;
    if (!plan(lldpdu, len, p)) return nullptr;
    void *block = platform::mem_alloc(p.size);
    return block ? fill(block, p) : nullptr;
}
