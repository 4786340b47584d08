#include "platform/syswan.h"

#include <climits>
#include <cstring>

#include "platform/json.h"
#include "platform/json_scan.h"
#include "platform/ubus_call.h"

namespace platform::syswan {
namespace {

constexpr std::size_t kMaxAnswer = 1 << 20;

// The ubus client gives up on a silent service by itself.
template <typename Out>
int call(const char *method, const char *arg, Out *out)
{
    return ubus_call("syswan", method, arg, out, UbusCallOptions{kMaxAnswer, 0});
}

// `method` with the document {"wanId":n}.
template <typename Out>
int call_with_id(const char *method, unsigned wan_id, JsonStyle style, Out *out)
{
    JsonObject doc(style);
    const Buffer &text = doc.num("wanId", wan_id).finish();
    return doc.ok() ? call(method, text.c_str(), out) : -1;
}

}  // namespace

int all(std::string *out) { return call("all", nullptr, out); }
int all(Buffer *out) { return call("all", nullptr, out); }

int get(unsigned wan_id, Buffer *out, JsonStyle style) { return call_with_id("get", wan_id, style, out); }

unsigned max_id_from_output(std::string_view text)
{
    const std::size_t p = json::find_key(text, "maxId");
    if (p == json::npos) return 0;
    const std::size_t q = json::skip_blanks(text, p);
    long long v = 0;
    if (q >= text.size() || text[q] < '0' || text[q] > '9' || !json::read_int(text, q, v) || v > UINT_MAX) return 0;
    return static_cast<unsigned>(v);
}

int max_id(unsigned *id)
{
    Buffer text;
    int st = call("maxId", nullptr, &text);
    if (!text.ok()) st = -1;
    if (id) *id = max_id_from_output(text.ok() ? text.view() : std::string_view());
    return st;
}

namespace {

// `method` with a document of the caller's, NUL-terminated on the stack:
// nothing to allocate, so nothing that can run out.
int call_with_document(const char *method, std::string_view doc)
{
    if (doc.size() > kMaxDocument) return -1;
    char arg[kMaxDocument + 1];
    if (!doc.empty()) std::memcpy(arg, doc.data(), doc.size());
    arg[doc.size()] = '\0';
    return call(method, arg, static_cast<Buffer *>(nullptr));
}

}  // namespace

int add(std::string_view doc) { return call_with_document("add", doc); }

int modify(std::string_view doc) { return call_with_document("modify", doc); }

int del(unsigned wan_id, JsonStyle style) { return call_with_id("del", wan_id, style, static_cast<Buffer *>(nullptr)); }

}  // namespace platform::syswan
