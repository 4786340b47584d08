#include "platform/fixed_text.h"

#include <cstring>

namespace platform {

std::size_t fixed_copy(char *dst, std::size_t size, const char *src)
{
    if (size == 0) return 0;
    return fixed_copy(dst, size, std::string_view(src ? src : "", src ? strnlen(src, size - 1) : 0));
}

std::size_t fixed_copy(char *dst, std::size_t size, std::string_view src)
{
    if (dst == nullptr || size == 0) return 0;
    const std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    if (n) std::memmove(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
    return n;
}

std::string_view fixed_view(const char *field, std::size_t width)
{
    if (field == nullptr) return {};
    return std::string_view(field, strnlen(field, width));
}

namespace {

// The length of the well-formed sequence at the start of s (1..4), or 0.
std::size_t utf8_sequence(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;       // overlong
        else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;       // overlong
        else if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else return 0;
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::size_t utf8_scrub(char *dst, std::size_t size, std::string_view src)
{
    if (dst == nullptr || size == 0) return 0;
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::size_t out = 0;
    while (!src.empty()) {
        const std::size_t n = utf8_sequence(src);
        const char *piece = n ? src.data() : kReplacement;
        const std::size_t len = n ? n : 3;
        if (out + len > size - 1) break;
        std::memcpy(dst + out, piece, len);
        out += len;
        src.remove_prefix(n ? n : 1);
    }
    std::memset(dst + out, 0, size - out);
    return out;
}

}  // namespace platform
