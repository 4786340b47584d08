// Texts in fixed fields: records the system keeps and sends hold their texts
// NUL-terminated in fields of a set size, and a field received from outside
// may be full to its last byte with no NUL at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Copies at most size - 1 bytes of src (null = empty), NUL-terminates and
// zero-fills the rest of dst. Returns the number of characters copied. A
// size of 0 writes nothing.
std::size_t fixed_copy(char *dst, std::size_t size, const char *src);
std::size_t fixed_copy(char *dst, std::size_t size, std::string_view src);
template <std::size_t N>
std::size_t fixed_copy(char (&dst)[N], const char *src)
{
    return fixed_copy(dst, N, src);
}
template <std::size_t N>
std::size_t fixed_copy(char (&dst)[N], std::string_view src)
{
    return fixed_copy(dst, N, src);
}

// The text of a field that may lack its NUL: up to the first NUL or the
// field's end.
std::string_view fixed_view(const char *field, std::size_t width);
inline std::string_view fixed_view(const uint8_t *field, std::size_t width)
{
    return fixed_view(reinterpret_cast<const char *>(field), width);
}
template <std::size_t N>
std::string_view fixed_view(const char (&field)[N])
{
    return fixed_view(field, N);
}
template <std::size_t N>
std::string_view fixed_view(const uint8_t (&field)[N])
{
    return fixed_view(field, N);
}

// Copies text received from outside into a field as valid UTF-8: every byte
// that does not belong to a well-formed sequence (stray continuation bytes,
// overlong forms, surrogates, code points past U+10FFFF, a sequence cut at
// the end) becomes U+FFFD, and the copy stops before a character that would
// not fit whole in size - 1 bytes. NUL-terminates and zero-fills the rest.
// Returns the number of bytes written. Control characters are kept: each
// kind of output escapes them in its own way.
std::size_t utf8_scrub(char *dst, std::size_t size, std::string_view src);

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace platform

// Pins a record layout: RT_PIN(type, member, offset) and RT_PIN_SIZE(type, size).
#define RT_PIN(type, member, off) static_assert(offsetof(type, member) == (off), #type "." #member)
#define RT_PIN_SIZE(type, n) static_assert(sizeof(type) == (n), "sizeof " #type)
