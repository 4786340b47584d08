#include "tests/support/hex.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fixed_text.h"

namespace rt {

using platform::hex_digit;

bool parse_hex(std::string_view text, Bytes &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\n' || text[i] == '\t') {
            ++i;
            continue;
        }
        const int hi = hex_digit(text[i]);
        const int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

Bytes hex(std::string_view text)
{
    Bytes out;
    if (!parse_hex(text, out)) {
        std::fprintf(stderr, "rt::hex: not whole hex bytes: \"%.*s\"\n", static_cast<int>(text.size()), text.data());
        std::abort();
    }
    return out;
}

std::string to_hex(const uint8_t *p, std::size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace rt
