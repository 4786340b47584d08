// Any bytes as the cloud agent's answer to the list requests of device
// control (type 53 upgrade status, 62 discovered devices, 20 scan result,
// 23 pair result), through the one decoder into what the scripts get (the
// Lua tables) and what the agent gets back (the two JSON renderers), and any
// bytes as the records the agent hands the renderers itself. Tables and
// documents must stay inside their buffers, and a document must always be
// terminated, within 1023 characters, of the promised shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "hostcall/core/agent_msg.h"
#include "hostcall/core/mesh_upgrade.h"
#include "hostcall/core/pairing.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/builders.h"

using namespace hc::agent;

namespace {

void require(bool ok)
{
    if (!ok) __builtin_trap();
}

// A rendered document in a buffer of exactly the size the caller provides.
void check_document(int (*render)(char *, const void *), const void *record)
{
    std::vector<char> out(hc::kUpgradeDocMax + 1);
    if (render(out.data(), record) != 0) return;
    const std::string_view doc(out.data(), strnlen(out.data(), out.size()));
    require(doc.size() <= hc::kUpgradeDocMax);
    require(doc.starts_with("{\"upgrade_info\":{") && doc.ends_with("}}"));
    // Every MAC is 12 lower-case hex digits, or 17 characters with separators,
    // so nothing from outside can end a string.
    for (std::size_t at = doc.find("\"mac\":\""); at != std::string_view::npos; at = doc.find("\"mac\":\"", at + 1)) {
        const std::string_view rest = doc.substr(at + 7);
        const std::size_t end = rest.find('"');
        require(end == 12 || end == 17);
        for (char c : rest.substr(0, end))
            require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '-');
    }
}

int render_status(char *out, const void *r)
{
    return get_upgrade_info_string(out, static_cast<const upgrade_deivce_param_info *>(r));
}
int render_event(char *out, const void *r)
{
    return get_upgrade_info_downloading_string(out, static_cast<const upgrade_event_info *>(r));
}

// Any bytes as a record the agent passes by pointer: counts and texts as
// they come, unterminated fields included.
template <typename R>
R *as_record(std::span<const uint8_t> in, std::vector<uint8_t> &storage)
{
    storage.assign(sizeof(R), 0);
    std::memcpy(storage.data(), in.data(), in.size() < sizeof(R) ? in.size() : sizeof(R));
    return reinterpret_cast<R *>(storage.data());
}

void tables(lua_State *L, uint8_t type, std::span<const uint8_t> reply)
{
    lua_settop(L, 0);
    switch (type % 4) {
    case 0: {
        hc::UpgradeInfo info;
        hc::UpgradeTrace none(nullptr);
        if (hc::upgrade_info_from_reply(reply, info, none) != 0) return;
        require(info.count >= 0 && info.count <= MAX_ROUTER_NUM);
        for (int i = 0; i < info.count; ++i) {
            const hc::UpgradeInfoEntry &e = info.entries[i];
            require(strnlen(e.mac, sizeof e.mac) < sizeof e.mac);
            add_upgrade_info_to_lua(L, i == 0, e.key, e.mac, e.status, e.upgrade_time);
        }
        upgrade_deivce_param_info list;
        decode(reply, list);
        check_document(render_status, &list);
        break;
    }
    case 1: {
        udp_device_list_info list;
        decode(reply, list);
        require(list.device_num >= 0 && list.device_num <= MAX_ROUTER_NUM);
        for (int i = 0; i < list.device_num; ++i) add_udp_device_to_lua(L, i == 0, i, list.devices[i]);
        break;
    }
    case 2: {
        scan_result_info scan;
        decode(reply, scan);
        hc::ScanTable table;
        hc::scan_table_from(scan, table);
        for (int k = 0; k < table.count; ++k) {
            require(strnlen(table.entries[k].ssid, sizeof table.entries[k].ssid) <= 37);
            add_scan_result_to_lua(L, k == 0, k, table.entries[k].mac, table.entries[k].ssid);
        }
        break;
    }
    case 3: {
        PairResult pair;
        decode(reply, pair);
        char mac[18], status[8];
        hc::pair_result_from(true, pair, mac, status);
        require(std::strlen(mac) <= 17);
        add_pair_result_to_lua(L, mac, status);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The renderers print a line per entry.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

// Input: a selector byte, then the reply payload (or the record's bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    static lua_State *L = luaL_newstate();
    tables(L, data[0], body);

    std::vector<uint8_t> storage;
    if (data[0] & 4) {
        check_document(render_event, as_record<upgrade_event_info>(body, storage));
    } else {
        check_document(render_status, as_record<upgrade_deivce_param_info>(body, storage));
    }
    return 0;
}
