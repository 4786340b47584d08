// MAC texts as the router's services print them and the agent passes them:
// six two-digit hex groups joined by ':' or '-', or 12 hex digits. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hc {

// True when text is exactly a MAC text (12 hex digits, or 17 characters with
// a ':' or '-' after each group); the bytes go to mac when it is not null.
// Anything else, the empty text included, is no MAC.
bool parse_mac_text(std::string_view text, uint8_t *mac);

// text with ':' between the groups (17 characters and a NUL into out[18]),
// keeping the case of its digits. False (out empty) when it is no MAC text.
bool mac_text_with_colons(std::string_view text, char *out);

// The 6 bytes as 12 lower-case hex digits without separators, the form the
// scripts see.
void mac_hex12(const uint8_t *mac, char (&out)[13]);

}  // namespace hc
