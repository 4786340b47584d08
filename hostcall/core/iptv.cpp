#include "hostcall/core/iptv.h"

#include <climits>
#include <cstdio>
#include <string>

#include "hostcall/core/command.h"
#include "hostcall/core/log.h"
#include "hostcall/core/stats.h"
#include "hostcall/core/values.h"
#include "platform/json_scan.h"
#include "platform/syswan.h"

namespace hc {
namespace {

namespace json = platform::json;

// The service's answers are read as far as the router's readers did.
constexpr std::size_t kMaxAnswer = 8191;
// The longest connection text (from "wanId" to its "}") the lookup reads.
constexpr std::size_t kMaxWanText = 1022;
// Lines of the VLAN check are read 511 characters at a time.
constexpr std::size_t kMaxVidLine = 511;
// Ports in a bind text, port 1 first.
constexpr std::size_t kBindPorts = 12;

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
    platform::Buffer out;
    if (platform::syswan::all(&out) < 0 || !out.ok()) {
        HC_ERR("Error: Failed to execute ubus command\n");
        return -1;
    }
    return iptv_wan_id(out.view().substr(0, kMaxAnswer));
}

void iptv_settings(std::string_view get, IptvInfo &info)
{
    info.vlan_mode = holds(get, "vlanMode", "true") ? 1 : 0;
    long long vid = 0;
    const std::size_t at = json::find_key(get, "vid", 0, json::Colon::adjacent);
    info.vlan_id =
        at != json::npos && read_decimal(get, at, vid) && vid >= INT_MIN && vid <= INT_MAX ? static_cast<int>(vid) : 0;
    char bind[64] = "";
    const std::size_t b = json::find_key(get, "bind", 0, json::Colon::adjacent);
    if (b != json::npos) json::read_string(get, b, bind, sizeof bind);
    info.lan_port = 0;
    for (std::size_t i = 0; i < kBindPorts && bind[i]; ++i)
        if (bind[i] == '1') info.lan_port |= static_cast<int>(i + 1);
}

void read_iptv_info(IptvInfo &info)
{
    info = IptvInfo{};
    info.wan_port = get_wan_port_number();
    const int id = judge_iptv_wan_exist();
    if (id < 0) return;
    // find_iptv_wan: the service is asked for {"wanId": n}, with its blank.
    platform::Buffer out;
    if (platform::syswan::get(static_cast<unsigned>(id), &out, platform::JsonStyle::Spaced) < 0 || !out.ok()) {
        HC_ERR_IN("find_iptv_wan", "Error: Failed to execute ubus get command\n");
        return;
    }
    info.enable = 1;
    iptv_settings(out.view().substr(0, kMaxAnswer), info);
}

bool vid_line_matches(std::string_view line, unsigned vid)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", vid);
    const std::string_view id(digits, static_cast<std::size_t>(n));
    // grep -E '"vid":\s*<vid>[^0-9]': at any "vid": of the line.
    bool listed = false;
    for (std::size_t p = line.find("\"vid\":"); p != std::string_view::npos && !listed;
         p = line.find("\"vid\":", p + 1)) {
        std::size_t q = p + 6;
        while (q < line.size() && is_space(line[q])) ++q;
        listed = line.substr(q).starts_with(id) && q + id.size() < line.size() &&
                 (line[q + id.size()] < '0' || line[q + id.size()] > '9');
    }
    if (!listed) return false;
    // Then the first "vid": <vid> of the line's first 511 characters must end
    // where the number does.
    line = line.substr(0, kMaxVidLine);
    char pattern[32];
    const int m = std::snprintf(pattern, sizeof pattern, "\"vid\": %u", vid);
    const std::size_t at = line.find(std::string_view(pattern, static_cast<std::size_t>(m)));
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + static_cast<std::size_t>(m);
    if (after >= line.size()) return true;
    const char c = line[after];
    return c == ' ' || c == '\t' || c == '\n' || c == '}' || c == ',';
}

int check_wan_vid_exists(unsigned vid)
{
    bool found = false;
    const LineFilter grep{
        .match = [](std::string_view line,
                    const void *ctx) { return vid_line_matches(line, *static_cast<const unsigned *>(ctx)); },
        .ctx = &vid};
    const int n = for_each_line(
        {"ubus", "call", "syswan", "all"}, grep,
        [](std::string_view, void *ctx) {
            *static_cast<bool *>(ctx) = true;
            return false;
        },
        &found);
    if (n < 0) {
        HC_ERR("Error: Failed to execute ubus command\n");
        return -1;
    }
    return found ? 1 : 0;
}

}  // namespace hc
