#include "hostcall/test/hc_test.h"

#include <openssl/evp.h>

#include <cctype>
#include <string_view>

#include "hostcall/include/hostcall.h"
#include "tests/support/hex.h"

namespace hc_test {

Lua::Lua() : L(luaL_newstate())
{
    luaL_openlibs(L);
    luaopen_hostcall(L);
    lua_pop(L, 1);
}

std::string Lua::run(const std::string &chunk)
{
    if (luaL_dostring(L, chunk.c_str()) == 0) return "";
    std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
    lua_pop(L, 1);
    return err;
}

std::map<std::string, std::string> Lua::strings(int idx) const
{
    std::map<std::string, std::string> out;
    if (!lua_istable(L, idx)) return out;
    int t = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        // Keys must be texts, not numbers that look like them.
        std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "<non-string key>";
        out[key] = lua_istable(L, -1)               ? "{table}"
                   : lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                    : "<non-string>";
        lua_pop(L, 1);
    }
    return out;
}

std::map<std::string, std::map<std::string, std::string>> Lua::entries(int idx) const
{
    std::map<std::string, std::map<std::string, std::string>> out;
    if (!lua_istable(L, idx)) return out;
    int t = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    for (const auto &kv : strings(t)) {
        lua_getfield(L, t, kv.first.c_str());
        out[kv.first] = strings(-1);
        lua_pop(L, 1);
    }
    return out;
}

std::string cloud_host(std::size_t i)
{
    std::string_view hosts = HOSTCALL_CLOUD_API_HOSTS;
    for (; i > 0 && !hosts.empty(); --i) {
        const std::size_t comma = hosts.find(',');
        hosts.remove_prefix(comma == std::string_view::npos ? hosts.size() : comma + 1);
    }
    return std::string(hosts.substr(0, hosts.find(',')));
}

std::string syswan_connection(int id, const std::string &members)
{
    return "\t\"" + std::to_string(id) + "\": {\n\t\t\"wanId\": " + std::to_string(id) + ",\n" + members + "\n\t}";
}

std::string syswan_all(std::initializer_list<std::string> connections)
{
    std::string t = "{\n";
    bool first = true;
    for (const auto &c : connections) {
        t += (first ? "" : ",\n") + c;
        first = false;
    }
    return t + "\n}\n";
}

std::string md5_hex(const std::string &text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    return rt::to_hex(d, n);
}

bool has_report(const std::string &log, const std::string &func, const std::string &message)
{
    const std::string head = "[" + func + "][";
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        std::size_t p = at + head.size(), digits = p;
        while (p < log.size() && std::isdigit(static_cast<unsigned char>(log[p]))) ++p;
        if (p > digits && log.compare(p, 2, "] ") == 0 && log.compare(p + 2, message.size(), message) == 0) return true;
    }
    return false;
}

std::string topology(std::initializer_list<const char *> macs)
{
    std::string t = "{\n\t\"topology\": [\n";
    bool first = true;
    for (const char *m : macs) {
        t += first ? "\t\t{\n" : ",\n\t\t{\n";
        t += std::string("\t\t\t\"al_mac_addr\": \"") + m + "\",\n\t\t\t\"role\": \"x\"\n\t\t}";
        first = false;
    }
    return t + "\n\t]\n}\n";
}

std::string leases(std::initializer_list<std::pair<const char *, const char *>> l)
{
    std::string t = "{\n\t\"dhcp_leases\": [\n";
    bool first = true;
    for (const auto &[mac, ip] : l) {
        t += std::string(first ? "" : ",\n") +
             "\t\t{\n\t\t\t\"expires\": 3600,\n\t\t\t\"hostname\": \"host\",\n\t\t\t\"ipaddr\": \"" + ip +
             "\",\n\t\t\t\"macaddr\": \"" + mac + "\"\n\t\t}";
        first = false;
    }
    return t + "\n\t]\n}\n";
}

std::string tmgr(std::initializer_list<std::pair<const char *, const char *>> clients)
{
    std::string t = "{\n\t\"clients\": [\n";
    for (const auto &[mac, ip] : clients)
        t += std::string("\t\t{\n\t\t\t\"hostname\": \"") + mac + "\",\n\t\t\t\"ip_address\": \"" + ip + "\"\n\t\t},\n";
    return t + "\t]\n}\n";
}

}  // namespace hc_test
