#include "uplinkd/oam/oam_parse.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/wire.h"
#include "uplinkd/oam/oam_mib_build.h"
#include "uplinkd/oam/oam_object.h"

namespace {

using platform::wire::Reader;

struct Container {
    uint8_t branch;
    uint16_t leaf;
    const uint8_t *value;
    std::size_t value_len;
};

// Reads the next whole container; false at the end, when fewer than 4 bytes
// remain, or when its value would run past the end (then nothing is consumed).
bool next_container(Reader &r, Container &c)
{
    Reader probe = r;
    uint8_t width = 0;
    if (probe.remaining() < 4) return false;
    probe.u8(c.branch);
    probe.u16be(c.leaf);
    probe.u8(width);
    // 1-127: that many bytes; 0: a full 128; 0x80 and up: a marker without value.
    c.value_len = width == 0 ? 128 : (width < 0x80 ? width : 0);
    if (!probe.take(c.value_len, c.value)) return false;
    r = probe;
    return true;
}

// A number of an object value, rewritten from network to host order.
struct NumField {
    uint16_t offset;
    uint8_t width;
};

// The numbers the object tables mark as converted, in a compact array built
// at compile time: the decoder carries neither the field names nor the rest.
constexpr std::size_t converted_count(const oam_object_desc &o)
{
    std::size_t n = 0;
    for (uint32_t i = 0; i < o.field_count; ++i) n += oam_field_converted(o.fields[i]) ? 1 : 0;
    return n;
}

template <std::size_t I>
constexpr auto nums_of()
{
    constexpr const oam_object_desc &o = OAM_OBJECTS[I];
    std::array<NumField, converted_count(o)> out{};
    std::size_t k = 0;
    for (uint32_t i = 0; i < o.field_count; ++i)
        if (oam_field_converted(o.fields[i])) out[k++] = {o.fields[i].offset, static_cast<uint8_t>(o.fields[i].size)};
    return out;
}

struct KnownObject {
    uint16_t leaf;
    uint32_t converted_above;
    uint32_t entry_size;
    const NumField *nums;
    std::size_t num_count;
};

template <std::size_t I>
struct Nums {
    static constexpr auto value = nums_of<I>();
};

template <std::size_t I>
constexpr KnownObject known()
{
    constexpr const oam_object_desc &o = OAM_OBJECTS[I];
    return {o.leaf, o.converted_above, o.entry_size, Nums<I>::value.data(), Nums<I>::value.size()};
}

template <std::size_t... I>
constexpr std::array<KnownObject, sizeof...(I)> known_objects(std::index_sequence<I...>)
{
    return {known<I>()...};
}

constexpr auto kKnownObjects = known_objects(std::make_index_sequence<std::size(OAM_OBJECTS)>());

// The table pins every converted number inside the value (oam_object_fits),
// so the reads cannot fail.
void to_host(uint8_t *value, NumField f)
{
    uint8_t *p = value + f.offset;
    Reader r(p, f.width);
    if (f.width == 2) {
        uint16_t v = 0;
        r.u16be(v);
        std::memcpy(p, &v, 2);
    } else {
        uint32_t v = 0;
        r.u32be(v);
        std::memcpy(p, &v, 4);
    }
}

void numbers_to_host(uint8_t *value, const KnownObject &o)
{
    for (std::size_t i = 0; i < o.num_count; ++i) to_host(value, o.nums[i]);
}

}  // namespace

int oam_parse_data_tlv(const uint8_t *bytes, std::size_t len, oam_msg *msg)
{
    if (msg == nullptr) return -1;
    msg->data.reset();
    msg->data_len = 0;
    if (bytes == nullptr) return 0;
    // A delivery is at most 1600 bytes and an inflated object 10240; the cap
    // only keeps the consumed count representable in the result.
    if (len > INT_MAX) len = INT_MAX;

    // First pass: the extent of the decodable containers and the value size,
    // so the value is allocated once.
    Reader r(bytes, len);
    Container c{};
    std::size_t value_len = 0;
    bool have_value = false;
    while (next_container(r, c)) {
        if (!have_value) {
            msg->branch = c.branch;
            msg->leaf = c.leaf;
            have_value = c.value_len > 0;
        }
        value_len += c.value_len;
    }
    const std::size_t consumed = r.offset();
    if (value_len == 0) return static_cast<int>(consumed);

    auto *value = static_cast<uint8_t *>(platform::mem_alloc(value_len));
    if (value == nullptr) return -1;
    oam_value owned(value);
    Reader again(bytes, consumed);
    std::size_t at = 0;
    while (next_container(again, c)) {
        if (c.value_len == 0) continue;
        std::memcpy(value + at, c.value, c.value_len);
        at += c.value_len;
    }
    msg->data = std::move(owned);
    msg->data_len = static_cast<uint32_t>(value_len);
    return static_cast<int>(consumed);
}

void oam_convert_known_object(oam_msg *msg)
{
    if (msg == nullptr || !msg->data) return;
    for (const KnownObject &o : kKnownObjects) {
        if (o.leaf != msg->leaf) continue;
        if (msg->data_len <= o.converted_above) return;
        uint8_t *value = msg->data.get();
        if (o.entry_size == 0) {
            numbers_to_host(value, o);
            return;
        }
        // The count is trusted only as far as the value really holds entries.
        std::size_t whole = (msg->data_len - OAM_WAN_LIST_HEADER) / o.entry_size;
        uint16_t listed = 0;
        Reader(value, msg->data_len).u16be(listed);
        std::size_t count = listed;
        if (count > whole) count = whole;
        if (count > OAM_WAN_LIST_MAX_ENTRIES) count = OAM_WAN_LIST_MAX_ENTRIES;
        const uint16_t host_count = static_cast<uint16_t>(count);
        std::memcpy(value, &host_count, sizeof host_count);
        for (std::size_t e = 0; e < count; ++e) {
            numbers_to_host(value + OAM_WAN_LIST_HEADER + e * o.entry_size, o);
        }
        return;
    }
}

int oam_parse_payload(const uint8_t *payload, std::size_t len, oam_msg *msg)
{
    if (msg == nullptr) return OAM_PARSE_BAD_ARG;
    *msg = oam_msg{};
    if (payload == nullptr || len < 4) return OAM_PARSE_BAD_ARG;

    Reader r(payload, len);
    r.copy(msg->oui, 3);
    r.u8(msg->opcode);

    if (len >= 12 && payload[4] == OAM_INSTANCE_BRANCH) {
        uint8_t width = 0;
        r.u8(msg->instance_branch);
        r.u16be(msg->instance_type);
        r.u8(width);
        if (width != 4) {
            msg->instance_branch = 0;
            msg->instance_type = 0;
            return OAM_PARSE_BAD_INSTANCE;
        }
        r.u32be(msg->instance_value);
        msg->has_instance = 1;
    }

    int used = oam_parse_data_tlv(r.data(), r.remaining(), msg);
    if (used < 0) return OAM_PARSE_BAD_ARG;
    if (used == 0) return OAM_PARSE_NO_CONTAINER;

    if (msg->branch == OAM_COMPRESSED_BRANCH && msg->leaf == OAM_COMPRESSED_LEAF) {
        // The output buffer bounds the inflated size: a stream that would
        // grow past it fails here instead of allocating more.
        uint8_t inflated[OAM_INFLATE_MAX];
        uLongf out_len = sizeof inflated;
        static const uint8_t kEmpty = 0;
        const uint8_t *src = msg->data ? msg->data.get() : &kEmpty;
        int zrc = uncompress(inflated, &out_len, src, msg->data_len);
        msg->data.reset();
        msg->data_len = 0;
        if (zrc != Z_OK) return OAM_PARSE_INFLATE;
        msg->branch = 0;
        msg->leaf = 0;
        used = oam_parse_data_tlv(inflated, out_len, msg);
        if (used < 0) return OAM_PARSE_BAD_ARG;
        if (used == 0) return OAM_PARSE_NO_INFLATED_CONTAINER;
    }

    oam_convert_known_object(msg);
    return OAM_PARSE_OK;
}
