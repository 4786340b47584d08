// Builders of raw OMCI messages for the intake tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/fixed_text.h"
#include "platform/wire.h"
#include "uplinkd/omci/omci_api.h"
#include "uplinkd/omci/omci_attr.h"
#include "uplinkd/omci/omci_entity.h"

namespace omci_test {

using bytes = std::vector<uint8_t>;

// A 48-byte message: header, mask, values (zero padded), trailer.
inline bytes message(uint8_t type, uint16_t class_id, uint16_t instance, uint16_t mask, const bytes &values)
{
    bytes m(48, 0);
    platform::wire::Writer w(m.data(), m.size());
    w.u16be(0x1234);  // transaction
    w.u8(type);
    w.u8(0x0A);  // device
    w.u16be(class_id);
    w.u16be(instance);
    w.u16be(mask);
    w.bytes(values.data(), values.size() < 30 ? values.size() : 30);
    m[43] = 0x28;  // trailer: contents length
    return m;
}

inline int send(uint8_t type, uint16_t class_id, uint16_t instance, uint16_t mask, const bytes &values)
{
    bytes m = message(type, class_id, instance, mask, values);
    return omci_data_handle(m.data(), m.size());
}

inline int set(uint16_t class_id, uint16_t instance, uint16_t mask, const bytes &values)
{
    return send(0x48, class_id, instance, mask, values);
}

inline uint16_t bit(uint16_t class_id, std::string_view name);

// One Set per attribute, for values too long to share a message.
inline int set_attr(uint16_t class_id, uint16_t instance, std::string_view name, const bytes &value)
{
    return set(class_id, instance, bit(class_id, name), value);
}

// `text` in a zero-padded field of `width` bytes.
inline bytes text(std::string_view s, size_t width)
{
    bytes b(width, 0);
    std::memcpy(b.data(), s.data(), s.size() < width ? s.size() : width);
    return b;
}

inline bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The attribute's mask bit, looked up by name.
inline uint16_t bit(uint16_t class_id, std::string_view name)
{
    const omci_me_desc *d = get_attr_desc_by_classid(class_id);
    for (uint32_t k = 0; d != nullptr && k < d->attr_count; ++k)
        if (name == d->attrs[k].name) return d->attrs[k].mask;
    return 0;
}

// The stored object of (class, instance), or nullptr.
template <typename T>
const T *stored(uint16_t class_id, uint16_t instance)
{
    omci_entity e;
    if (omci_entity_find(class_id, instance, &e) != 0) return nullptr;
    return static_cast<const T *>(e.data);
}

// Text of a view field up to its first zero, never past the field.
using platform::fixed_view;

}  // namespace omci_test
