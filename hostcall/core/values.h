// Numbers as the router's readers take them from UCI options, command
// output and small files: the decimal number at the start of a text, as atoi
// reads it, from a buffer of the size the router reads into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hc {

// White space as the C library's isspace sees it in the C locale (sed's \s).
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number at the start of text: blanks skipped, an optional sign, then
// digits; clamped to int. False (out = 0) when no digit follows. Pure.
bool leading_number(std::string_view text, int &out);
// The same with 0 for "no number", as atoi.
int leading_int(std::string_view text);
// An unsigned decimal at pos, after white space, as "%lu" reads it but with
// no sign and saturating at UINT64_MAX; pos moves past it. False (pos kept)
// when no digit follows. Pure.
bool read_unsigned(std::string_view text, std::size_t &pos, uint64_t &out);

// The number at the start of a UCI option read into `size` bytes (so cut to
// size - 1 characters first); `missing` when the option does not exist.
int uci_number(const char *package, const char *section, const char *option, std::size_t size, int missing);

}  // namespace hc
