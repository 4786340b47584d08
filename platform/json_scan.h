// Reading values out of JSON text as the router's programs always have: by
// search, not by parsing. No tree, no I/O, no allocation but the std::string
// overloads'. A key is "the first occurrence of the quoted key followed by a
// colon"; a key inside a quoted text never matches, since the quotes around
// it are escaped there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace platform::json {

constexpr std::size_t npos = std::string_view::npos;

// Where the colon after a key may stand.
enum class Colon {
    after_blanks,  // "key" : value
    adjacent,      // only "key": value
};

// Position just after the ':' of the first `"key"` at or after `from` whose
// closing quote is followed (after blanks) by ':'. npos when none.
std::size_t find_key(std::string_view text, std::string_view key, std::size_t from = 0);
std::size_t find_key(std::string_view text, std::string_view key, std::size_t from, Colon colon);

// Skips blanks (space, tab, CR, LF) from pos.
std::size_t skip_blanks(std::string_view text, std::size_t pos);

// At pos (blanks skipped): a decimal integer (optional sign) or true/false
// (1/0). False when neither, or when the number does not fit; *end is then
// left alone, otherwise it is set just past what was read.
bool read_int(std::string_view text, std::size_t pos, long long &out, std::size_t *end = nullptr);

// At pos (blanks skipped): a quoted text, escapes decoded (\" \\ \/ \b \f \n
// \r \t, \uXXXX and surrogate pairs to UTF-8). What cannot be decoded into a
// C text is kept as written: a malformed escape, a lone surrogate, \u0000.
// False (and an empty result) when there is no quoted text or it has no
// closing quote. *end is set just past the closing quote.
//
// Into a fixed field: at most size - 1 bytes, NUL-terminated; a character
// decoded from an escape is never split by the cut. Size 0 writes nothing.
bool read_string(std::string_view text, std::size_t pos, char *out, std::size_t size, std::size_t *end = nullptr);
// Whole, without a cut.
bool read_string(std::string_view text, std::size_t pos, std::string &out, std::size_t *end = nullptr);

// find_key, then read_* right after its colon.
bool get_int(std::string_view text, std::string_view key, long long &out, std::size_t from = 0);
bool get_string(std::string_view text, std::string_view key, char *out, std::size_t size, std::size_t from = 0);
bool get_string(std::string_view text, std::string_view key, std::string &out, std::size_t from = 0);

// The flat object that starts at or after pos: [begin, end) from its "{" to
// the next "}" that is not inside a quoted text, both included. {npos, npos}
// when there is none or it is not closed. Scanning starts outside any quoted
// text, so pos must not point into one.
std::pair<std::size_t, std::size_t> next_object(std::string_view text, std::size_t pos);

// One member of an object: its key, decoded, and where its value lies in the
// text (a quoted text with its quotes, a bare word, or a bracketed value).
struct Member {
    std::string key;
    std::size_t value = npos;  // first character of the value
    std::size_t end = npos;    // just past it
};

// The next member of an object: `pos` just after its "{" or where the
// previous call left it. Moves `pos` past the member and returns true; false
// at the closing "}" or at anything that is not `"key": value`. A bare value
// runs up to ',', '}', ']' or a blank; a bracketed one to its matching
// bracket, quoted texts inside skipped.
bool next_member(std::string_view text, std::size_t &pos, Member &m);

// True when `token` is, whole, a JSON number, true, false or null.
bool is_literal(std::string_view token);

// Decodes the one escape at text[pos] == '\\' (a \uXXXX high surrogate with
// its low half, too), appends its UTF-8 to out and returns the characters
// consumed; 0 when the escape is malformed (out unchanged). \u0000 gives a
// NUL byte: callers that build C texts decide what to do with it.
std::size_t decode_escape(std::string_view text, std::size_t pos, std::string &out);

}  // namespace platform::json
