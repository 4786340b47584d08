#include "platform/json_scan.h"

#include <cstring>

#include "platform/fixed_text.h"

namespace platform::json {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool hex4(std::string_view text, std::size_t pos, unsigned &v)
{
    if (pos > text.size() || text.size() - pos < 4) return false;
    v = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<unsigned>(d);
    }
    return true;
}

std::size_t utf8(unsigned cp, char *buf)
{
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (cp >> 12));
        buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The escape at text[pos] into buf (4 bytes) and *len; characters consumed,
// 0 when malformed.
std::size_t decode_one(std::string_view text, std::size_t pos, char *buf, std::size_t *len)
{
    if (pos >= text.size() || text.size() - pos < 2 || text[pos] != '\\') return 0;
    char simple;
    switch (text[pos + 1]) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': {
        unsigned cp, lo;
        if (!hex4(text, pos + 2, cp)) return 0;
        std::size_t used = 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text.size() - pos < 12 || text[pos + 6] != '\\' || text[pos + 7] != 'u' || !hex4(text, pos + 8, lo) ||
                lo < 0xDC00 || lo > 0xDFFF)
                return 0;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            used = 12;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return 0;
        }
        *len = utf8(cp, buf);
        return used;
    }
    default: return 0;
    }
    buf[0] = simple;
    *len = 1;
    return 2;
}

// Where the quoted text opening at text[pos] == '"' ends (just past its
// closing quote); npos when it is not closed.
std::size_t string_end(std::string_view text, std::size_t pos)
{
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return npos;
}

// The first `c` at or after pos outside quoted texts; npos when none.
std::size_t find_outside_strings(std::string_view text, std::size_t pos, char c)
{
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] == c) return i;
        if (text[i] == '"') {
            i = string_end(text, i);
            if (i == npos) return npos;
            --i;
        }
    }
    return npos;
}

// Just past the bracket that closes the one at text[pos], counting the
// brackets between; npos when none, or when the last one is of another kind.
std::size_t bracket_end(std::string_view text, std::size_t pos)
{
    const char close = text[pos] == '[' ? ']' : '}';
    std::size_t depth = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = string_end(text, i);
            if (i == npos) return npos;
            --i;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            return c == close ? i + 1 : npos;
        }
    }
    return npos;
}

struct FixedSink {
    char *out;
    std::size_t size;
    std::size_t n = 0;
    bool full = false;

    void put(const char *p, std::size_t len)
    {
        if (full || size == 0) return;
        if (len > size - 1 - n) {
            full = true;
            return;
        }
        std::memcpy(out + n, p, len);
        n += len;
    }
};

struct StringSink {
    std::string &out;
    void put(const char *p, std::size_t len) { out.append(p, len); }
};

template <typename Sink>
bool scan_string(std::string_view text, std::size_t pos, Sink &sink, std::size_t *end)
{
    pos = skip_blanks(text, pos);
    if (pos >= text.size() || text[pos] != '"') return false;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            if (end) *end = i + 1;
            return true;
        }
        char buf[4];
        std::size_t len = 0;
        const std::size_t used = c == '\\' ? decode_one(text, i, buf, &len) : 0;
        // A C text cannot hold a NUL: \u0000 stays as written, like a malformed escape.
        if (used == 0 || (len == 1 && buf[0] == '\0')) {
            sink.put(&c, 1);
            ++i;
        } else {
            sink.put(buf, len);
            i += used;
        }
    }
    return false;
}

}  // namespace

std::size_t skip_blanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

std::size_t find_key(std::string_view text, std::string_view key, std::size_t from)
{
    return find_key(text, key, from, Colon::after_blanks);
}

std::size_t find_key(std::string_view text, std::string_view key, std::size_t from, Colon colon)
{
    if (from > text.size()) return npos;
    for (std::size_t p = text.find('"', from); p != npos; p = text.find('"', p + 1)) {
        const std::size_t k = p + 1;
        if (text.size() - k <= key.size()) return npos;  // no room left for key and quote
        if (text.compare(k, key.size(), key) != 0 || text[k + key.size()] != '"') continue;
        std::size_t q = k + key.size() + 1;
        if (colon == Colon::after_blanks) q = skip_blanks(text, q);
        if (q < text.size() && text[q] == ':') return q + 1;
    }
    return npos;
}

bool read_int(std::string_view text, std::size_t pos, long long &out, std::size_t *end)
{
    pos = skip_blanks(text, pos);
    if (pos >= text.size()) return false;
    if (text.compare(pos, 4, "true") == 0 || text.compare(pos, 5, "false") == 0) {
        const bool t = text[pos] == 't';
        out = t ? 1 : 0;
        if (end) *end = pos + (t ? 4 : 5);
        return true;
    }
    std::size_t i = pos;
    const bool neg = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    // Magnitude limit: 2^63 for a negative number, 2^63 - 1 otherwise.
    const unsigned long long limit = neg ? 9223372036854775808ull : 9223372036854775807ull;
    unsigned long long v = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    out = neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
    if (end) *end = i;
    return true;
}

bool read_string(std::string_view text, std::size_t pos, char *out, std::size_t size, std::size_t *end)
{
    if (out == nullptr) size = 0;
    FixedSink sink{out, size};
    const bool ok = scan_string(text, pos, sink, end);
    if (size == 0) return ok;
    if (!ok) sink.n = 0;
    std::memset(out + sink.n, 0, size - sink.n);
    return ok;
}

bool read_string(std::string_view text, std::size_t pos, std::string &out, std::size_t *end)
{
    out.clear();
    StringSink sink{out};
    const bool ok = scan_string(text, pos, sink, end);
    if (!ok) out.clear();
    return ok;
}

bool get_int(std::string_view text, std::string_view key, long long &out, std::size_t from)
{
    const std::size_t p = find_key(text, key, from);
    return p != npos && read_int(text, p, out);
}

bool get_string(std::string_view text, std::string_view key, char *out, std::size_t size, std::size_t from)
{
    const std::size_t p = find_key(text, key, from);
    if (p == npos) {
        if (out && size) std::memset(out, 0, size);
        return false;
    }
    return read_string(text, p, out, size);
}

bool get_string(std::string_view text, std::string_view key, std::string &out, std::size_t from)
{
    const std::size_t p = find_key(text, key, from);
    if (p == npos) {
        out.clear();
        return false;
    }
    return read_string(text, p, out);
}

std::pair<std::size_t, std::size_t> next_object(std::string_view text, std::size_t pos)
{
    const std::pair<std::size_t, std::size_t> none{npos, npos};
    if (pos > text.size()) return none;
    const std::size_t begin = find_outside_strings(text, pos, '{');
    if (begin == npos) return none;
    const std::size_t close = find_outside_strings(text, begin + 1, '}');
    if (close == npos) return none;
    return {begin, close + 1};
}

bool next_member(std::string_view text, std::size_t &pos, Member &m)
{
    std::size_t p = skip_blanks(text, pos);
    if (p < text.size() && text[p] == ',') p = skip_blanks(text, p + 1);
    std::size_t q = 0;
    if (p >= text.size() || text[p] != '"' || !read_string(text, p, m.key, &q)) return false;
    q = skip_blanks(text, q);
    if (q >= text.size() || text[q] != ':') return false;
    q = skip_blanks(text, q + 1);
    if (q >= text.size()) return false;
    std::size_t e = q;
    if (text[q] == '"') {
        e = string_end(text, q);
    } else if (text[q] == '[' || text[q] == '{') {
        e = bracket_end(text, q);
    } else {
        while (e < text.size() && !is_blank(text[e]) && text[e] != ',' && text[e] != '}' && text[e] != ']') ++e;
        if (e == q) return false;
    }
    if (e == npos) return false;
    m.value = q;
    m.end = e;
    pos = e;
    return true;
}

bool is_literal(std::string_view t)
{
    if (t == "true" || t == "false" || t == "null") return true;
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

std::size_t decode_escape(std::string_view text, std::size_t pos, std::string &out)
{
    char buf[4];
    std::size_t len = 0;
    const std::size_t used = decode_one(text, pos, buf, &len);
    if (used) out.append(buf, len);
    return used;
}

}  // namespace platform::json
