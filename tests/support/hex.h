// Bytes written as hex in tests, so an expected frame reads like a capture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

using Bytes = std::vector<uint8_t>;

// "0a0b 0c": pairs of hex digits; blanks between pairs are ignored. A stray
// character or an odd digit aborts the test program: the fixture is wrong.
Bytes hex(std::string_view text);
// The same for text from outside (a tool's argument or input file): false,
// instead of aborting, when it is not whole hex bytes.
bool parse_hex(std::string_view text, Bytes &out);
// Lower-case hex without blanks.
std::string to_hex(const uint8_t *p, std::size_t n);
inline std::string to_hex(const Bytes &b) { return to_hex(b.data(), b.size()); }

}  // namespace rt
