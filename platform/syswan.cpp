#include "platform/syswan.h"

#include <climits>

#include "platform/json.h"
#include "platform/json_scan.h"
#include "platform/ubus_call.h"

namespace platform::syswan {
namespace {

constexpr std::size_t kMaxAnswer = 1 << 20;

int call(const char *method, const char *arg, std::string *out)
{
    // The ubus client gives up on a silent service by itself.
    return ubus_call("syswan", method, arg, out, UbusCallOptions{kMaxAnswer, 0});
}

std::string id_doc(unsigned wan_id, JsonStyle style) { return JsonObject(style).num("wanId", wan_id).text(); }

}  // namespace

int all(std::string *out) { return call("all", nullptr, out); }

int get(unsigned wan_id, std::string *out, JsonStyle style) { return call("get", id_doc(wan_id, style).c_str(), out); }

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
    std::string text;
    int st = call("maxId", nullptr, &text);
    if (id) *id = max_id_from_output(text);
    return st;
}

int add(std::string_view doc)
{
    if (doc.size() > kMaxDocument) return -1;
    return call("add", std::string(doc).c_str(), nullptr);
}

int modify(std::string_view doc)
{
    if (doc.size() > kMaxDocument) return -1;
    return call("modify", std::string(doc).c_str(), nullptr);
}

int del(unsigned wan_id, JsonStyle style) { return call("del", id_doc(wan_id, style).c_str(), nullptr); }

}  // namespace platform::syswan
