#include "hostcall/core/iptv.h"

#include <climits>
#include <string>

#include "hostcall/core/log.h"
#include "platform/json_scan.h"
#include "platform/syswan.h"

namespace hc {
namespace {

namespace json = platform::json;

// The service's answers are read as far as the router's readers did.
constexpr std::size_t kMaxAnswer = 8191;
// The longest connection text (from "wanId" to its "}") the lookup reads.
constexpr std::size_t kMaxWanText = 1022;

// A whole number at pos (blanks skipped), as "%d" reads it: no true/false.
bool read_decimal(std::string_view text, std::size_t pos, long long &out)
{
    pos = json::skip_blanks(text, pos);
    if (pos >= text.size() || !(text[pos] == '-' || text[pos] == '+' || (text[pos] >= '0' && text[pos] <= '9')))
        return false;
    return json::read_int(text, pos, out);
}

// The "key": value whose value begins with `value` after exactly one blank,
// the spacing the service prints and the router's searches rely on.
bool holds(std::string_view obj, std::string_view key, std::string_view value)
{
    const std::size_t p = json::find_key(obj, key, 0, json::Colon::adjacent);
    return p != json::npos && p < obj.size() && obj[p] == ' ' && obj.substr(p + 1).starts_with(value);
}

}  // namespace

int iptv_wan_id(std::string_view all)
{
    for (std::size_t pos = 0;;) {
        const auto [begin, end] = json::next_object(all, pos);
        if (begin == json::npos) return -1;
        pos = end;
        std::string_view obj = all.substr(begin, end - 1 - begin);  // without its "}"
        const std::size_t id_at = json::find_key(obj, "wanId", 0, json::Colon::adjacent);
        if (id_at == json::npos) continue;
        const std::size_t key_at = id_at - (sizeof "\"wanId\":" - 1);
        obj.remove_prefix(key_at);
        long long id = 0;
        if (obj.size() > kMaxWanText || !holds(obj, "isIptvWan", "1")) continue;
        if (!read_decimal(obj, id_at - key_at, id) || id < 0 || id > INT_MAX) continue;
        return static_cast<int>(id);
    }
}

int judge_iptv_wan_exist()
{
    std::string out;
    if (platform::syswan::all(&out) < 0) {
        HC_ERR("Error: Failed to execute ubus command\n");
        return -1;
    }
    return iptv_wan_id(std::string_view(out).substr(0, kMaxAnswer));
}

}  // namespace hc
