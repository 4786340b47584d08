// Small JSON text helpers for documents that carry outside text.
// Nothing here parses JSON as a tree: readers search text as the router's
// programs always have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/buffer.h"

namespace platform {

// Appends `text` as a JSON string literal (with the quotes): escapes '"',
// '\\' and every control character; bytes >= 0x80 pass through unchanged.
// The Buffer form fails (false) when memory runs out.
void json_append_string(std::string &out, std::string_view text);
bool json_append_string(Buffer &out, std::string_view text);
std::string json_quote(std::string_view text);

// Builds one flat object in the order its members are added, with no blanks
// ("{\"a\":1,\"b\":\"x\"}"), the form the router's programs send to ubus; or,
// Spaced, with one blank after each colon and ", " between members
// ("{\"a\": 1, \"b\": \"x\"}"), for services whose readers expect that form.
// It grows in a Buffer: running out of memory never throws, it makes ok()
// false.
enum class JsonStyle { Compact, Spaced };

class JsonObject {
public:
    explicit JsonObject(JsonStyle style = JsonStyle::Compact) : spaced_(style == JsonStyle::Spaced) {}
    JsonObject &raw(std::string_view key, std::string_view json_value);  // value written as given
    JsonObject &str(std::string_view key, std::string_view text);        // escaped string
    JsonObject &num(std::string_view key, long long value);
    JsonObject &boolean(std::string_view key, bool value);

    // The finished document, NUL-terminated; members added afterwards are
    // refused. Check ok() first: after a failed allocation the text is cut.
    const Buffer &finish();
    // The finished document, moved out of the object.
    Buffer take()
    {
        finish();
        return static_cast<Buffer &&>(body_);
    }
    // False once memory ran out.
    bool ok() const { return body_.ok(); }
    // The finished document as a string (std::string: for the daemons,
    // which may abort on exhaustion). After a failed allocation it ends the
    // process, never handing out a cut document.
    std::string text() const;

private:
    void key(std::string_view k);
    Buffer body_;
    bool spaced_;
    bool finished_ = false;
};

}  // namespace platform
