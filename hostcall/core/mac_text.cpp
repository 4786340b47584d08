#include "hostcall/core/mac_text.h"

#include <cstdio>

#include "hostcall/include/hostcall.h"

namespace hc {
namespace {

// Where the digits of group g stand: every third character with separators,
// every second without.
std::size_t group_at(std::size_t len, int g) { return static_cast<std::size_t>(g) * (len == 17 ? 3 : 2); }

}  // namespace

bool parse_mac_text(std::string_view text, uint8_t *mac)
{
    const std::size_t len = text.size();
    if (len != 12 && len != 17) return false;
    uint8_t bytes[6];
    for (int g = 0; g < 6; ++g) {
        const std::size_t at = group_at(len, g);
        // Two digits, copied so the check never reads past the view.
        const char digits[3] = {text[at], text[at + 1], '\0'};
        if (!rtk_string_to_hex(digits, &bytes[g], 2)) return false;
        if (len == 17 && g < 5 && text[at + 2] != ':' && text[at + 2] != '-') return false;
    }
    if (mac)
        for (int g = 0; g < 6; ++g) mac[g] = bytes[g];
    return true;
}

bool mac_text_with_colons(std::string_view text, char *out)
{
    if (!out) return false;
    out[0] = '\0';
    if (!parse_mac_text(text, nullptr)) return false;
    std::size_t n = 0;
    for (int g = 0; g < 6; ++g) {
        const std::size_t at = group_at(text.size(), g);
        if (g) out[n++] = ':';
        out[n++] = text[at];
        out[n++] = text[at + 1];
    }
    out[n] = '\0';
    return true;
}

void mac_hex12(const uint8_t *mac, char (&out)[13])
{
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace hc
