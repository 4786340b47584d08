#include "platform/json.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The escaping, once for both kinds of output: put(bytes, n) appends.
template <typename Put>
void escape(std::string_view text, Put put)
{
    static const char hex[] = "0123456789abcdef";
    put("\"", 1);
    for (unsigned char c : text) {
        switch (c) {
        case '"': put("\\\"", 2); break;
        case '\\': put("\\\\", 2); break;
        case '\n': put("\\n", 2); break;
        case '\r': put("\\r", 2); break;
        case '\t': put("\\t", 2); break;
        case '\b': put("\\b", 2); break;
        case '\f': put("\\f", 2); break;
        default:
            if (c < 0x20 || c == 0x7f) {
                const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                put(u, sizeof u);
            } else {
                const char ch = static_cast<char>(c);
                put(&ch, 1);
            }
        }
    }
    put("\"", 1);
}

}  // namespace

void json_append_string(std::string &out, std::string_view text)
{
    escape(text, [&](const char *p, std::size_t n) { out.append(p, n); });
}

bool json_append_string(Buffer &out, std::string_view text)
{
    escape(text, [&](const char *p, std::size_t n) { out.append(p, n); });
    return out.ok();
}

std::string json_quote(std::string_view text)
{
    std::string s;
    s.reserve(text.size() + 2);
    json_append_string(s, text);
    return s;
}

void JsonObject::key(std::string_view k)
{
    if (body_.empty()) body_.push('{');
    else body_.append(spaced_ ? ", " : ",");
    json_append_string(body_, k);
    body_.append(spaced_ ? ": " : ":");
}

JsonObject &JsonObject::raw(std::string_view k, std::string_view json_value)
{
    if (finished_) return *this;
    key(k);
    body_.append(json_value);
    return *this;
}

JsonObject &JsonObject::str(std::string_view k, std::string_view text)
{
    if (finished_) return *this;
    key(k);
    json_append_string(body_, text);
    return *this;
}

JsonObject &JsonObject::num(std::string_view k, long long value)
{
    if (finished_) return *this;
    key(k);
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", value);
    body_.append(digits, static_cast<std::size_t>(n));
    return *this;
}

JsonObject &JsonObject::boolean(std::string_view k, bool value)
{
    if (finished_) return *this;
    key(k);
    body_.append(value ? "true" : "false");
    return *this;
}

const Buffer &JsonObject::finish()
{
    if (!finished_) {
        body_.append(body_.empty() ? "{}" : "}");
        finished_ = true;
    }
    return body_;
}

std::string JsonObject::text() const
{
    // The daemons' form: running out of memory ends them here, as it would
    // have for a std::string, rather than a cut document going out closed
    // as if whole.
    if (!ok()) {
        static const char kLine[] = "out of memory\n";
        const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
        (void)ignored;
        std::abort();
    }
    if (finished_) return std::string(body_.view());
    return body_.empty() ? std::string("{}") : std::string(body_.view()) + "}";
}

}  // namespace platform
