// Small helpers the translations and comparisons share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace router_convert {

inline bool any_set(const uint8_t *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return true;
    return false;
}

inline uint8_t flag(unsigned v) { return v != 0 ? 1 : 0; }

// Only the low 8 bits of OAM's 16-bit codes travel into the record.
inline uint8_t low8(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace router_convert
