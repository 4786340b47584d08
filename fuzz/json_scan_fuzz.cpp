// Every reader of ubus and WAN-service output scans outside text with
// platform::json. Input: one byte n, a key of n % 16 bytes, then the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/json_scan.h"

namespace json = platform::json;

namespace {

void check_string_at(std::string_view t, std::size_t pos)
{
    std::string whole;
    std::size_t end = 0;
    const bool ok = json::read_string(t, pos, whole, &end);
    if (ok && (end > t.size() || t[end - 1] != '"')) __builtin_trap();
    char field[8];
    std::memset(field, 'z', sizeof field);
    std::size_t fixed_end = 0;
    if (json::read_string(t, pos, field, sizeof field, &fixed_end) != ok) __builtin_trap();
    const std::size_t n = strnlen(field, sizeof field);
    if (n == sizeof field) __builtin_trap();  // always terminated
    // The field holds the start of the whole text, or all of it.
    if (ok && (fixed_end != end || std::string_view(field, n) != std::string_view(whole).substr(0, n)))
        __builtin_trap();
    if (!ok && n != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t klen = data[0] % 16u < size - 1 ? data[0] % 16u : size - 1;
    const std::string key(reinterpret_cast<const char *>(data + 1), klen);
    // A copy of exactly the text's bytes, so any read beyond shows.
    const std::string copy(reinterpret_cast<const char *>(data + 1 + klen), size - 1 - klen);
    const std::string_view t(copy);

    for (std::size_t from = 0; from <= t.size();) {
        const std::size_t p = json::find_key(t, key, from);
        if (p == json::npos) break;
        if (p > t.size() || t[p - 1] != ':') __builtin_trap();
        long long v;
        std::size_t end = 0;
        if (json::read_int(t, p, v, &end) && (end <= p || end > t.size())) __builtin_trap();
        check_string_at(t, p);
        from = p;
    }
    if (json::find_key(t, key, 0, json::Colon::adjacent) < json::find_key(t, key)) __builtin_trap();

    for (std::size_t pos = 0;;) {
        const auto [begin, end] = json::next_object(t, pos);
        if (begin == json::npos) break;
        if (begin < pos || end <= begin || end > t.size() || t[begin] != '{' || t[end - 1] != '}') __builtin_trap();
        long long v;
        json::get_int(t.substr(begin, end - begin), key, v);
        pos = end;
    }

    // Members of the first object: each moves forward, its value within the
    // text; a word taken as a literal holds none of the characters that end one.
    if (const std::size_t brace = t.find('{'); brace != json::npos) {
        json::Member m;
        for (std::size_t pos = brace + 1, last = pos; json::next_member(t, pos, m); last = pos) {
            if (m.value <= last || m.end <= m.value || m.end > t.size() || pos != m.end) __builtin_trap();
            const std::string_view v = t.substr(m.value, m.end - m.value);
            if (json::is_literal(v) && v.find_first_of(",}]\" \t\r\n") != json::npos) __builtin_trap();
        }
    }

    for (std::size_t i = t.find('\\'); i != json::npos; i = t.find('\\', i + 1)) {
        std::string out;
        const std::size_t used = json::decode_escape(t, i, out);
        if (used > t.size() - i || (used == 0 && !out.empty()) || out.size() > 4) __builtin_trap();
    }
    return 0;
}
