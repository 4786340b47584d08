// The WAN connection: read from the WAN service's listing and written back
// as one `ubus call syswan modify` document.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/json.h"
#include "platform/json_scan.h"
#include "platform/syswan.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/cfg_run.h"

using namespace router_cfg;

namespace {

// Lookups of one field with alternative keys: the first key present wins.
struct WanScanner {
    const char *text;
    char value[128];

    bool get(std::initializer_list<const char *> keys)
    {
        for (const char *k : keys)
            if (ow_json_get_str(text, k, value, sizeof value) == 0) return true;
        return false;
    }
};

uint32_t ipv4_from_text(const char *s)
{
    in_addr a{};
    if (s[0] == '\0' || inet_pton(AF_INET, s, &a) != 1) return 0;
    return ntohl(a.s_addr);
}

void ipv6_from_text(const char *s, uint8_t out[16])
{
    std::memset(out, 0, 16);
    if (s[0] != '\0' && inet_pton(AF_INET6, s, out) != 1) std::memset(out, 0, 16);
}

std::string ipv4_text(uint32_t v)
{
    in_addr a{};
    a.s_addr = htonl(v);
    char buf[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, buf, sizeof buf) == nullptr) return {};
    return buf;
}

std::string ipv6_text(const uint8_t *addr)
{
    char buf[64];
    ow_ipv6_bytes_to_str(addr, buf);
    return buf;
}

uint8_t service_from_router(long v)
{
    static const uint8_t map[8] = {3, 0, 2, 100, 7, 4, 5, 6};
    return v >= 0 && v < 8 ? map[v] : 0;
}

unsigned service_to_router(uint8_t v)
{
    static const uint8_t map[8] = {1, 3, 2, 0, 5, 6, 7, 4};
    return v < 8 ? map[v] : 3;
}

// Appends each member of `connection` that `o` does not set yet, its value
// as the service printed it: a text decoded and escaped again, a number or
// word bare. A bracketed value is none of the service's and is left out.
void carry_unmanaged(platform::JsonObject &o, std::string_view connection)
{
    namespace json = platform::json;
    if (connection.empty()) return;
    const std::string managed = o.text();
    std::size_t pos = 1;  // past the "{"
    json::Member m;
    std::string text;
    while (json::next_member(connection, pos, m)) {
        if (json::find_key(managed, m.key) != json::npos) continue;
        const std::string_view value = connection.substr(m.value, m.end - m.value);
        if (value[0] == '"') {
            if (json::read_string(value, 0, text)) o.str(m.key, text);
        } else if (json::is_literal(value)) {
            o.raw(m.key, value);
        }
    }
}

}  // namespace

int ow_json_get_str(const char *text, const char *key, char *out, size_t size)
{
    if (text == nullptr || key == nullptr || out == nullptr || size == 0) return -1;
    out[0] = '\0';
    const std::string_view t(text);
    std::size_t p = platform::json::find_key(t, key, 0, platform::json::Colon::adjacent);
    if (p == platform::json::npos) return -1;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p < t.size() && t[p] == '"') {
        // A value that does not fit is refused, not cut.
        std::string v;
        if (!platform::json::read_string(t, p, v) || v.size() >= size) return -1;
        std::memcpy(out, v.c_str(), v.size() + 1);
        return 0;
    }
    std::size_t n = std::strcspn(text + p, " \t\n,}");
    if (n == 0 || n >= size) return -1;
    std::memcpy(out, text + p, n);
    out[n] = '\0';
    return 0;
}

int ow_json_get_u8(const char *text, const char *key, uint8_t *out)
{
    char v[32];
    if (out == nullptr || ow_json_get_str(text, key, v, sizeof v) != 0) return -1;
    if (std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0) {
        *out = 1;
    } else if (std::strcmp(v, "false") == 0 || std::strcmp(v, "0") == 0) {
        *out = 0;
    } else if (v[0] >= '0' && v[0] <= '9') {
        *out = to_ulong(v) != 0 ? 1 : 0;
    } else {
        return -1;
    }
    return 0;
}

void ow_ipv6_bytes_to_str(const uint8_t addr[16], char out[64])
{
    out[0] = '\0';
    if (addr == nullptr || all_zero(addr, 16)) return;
    if (inet_ntop(AF_INET6, addr, out, 64) == nullptr) out[0] = '\0';
}

int ow_wan_config_parse(const char *text, lldp_wan_config *rec)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    if (text == nullptr || text[0] == '\0') return -1;

    // Lookups start at connection 1 so its keys win over later connections';
    // a key it lacks may still come from a later one.
    const char *start = std::strstr(text, "\"1\"");
    if (start == nullptr) start = std::strstr(text, "\"wanId\"");
    if (start == nullptr) start = text;

    WanScanner s{start, {}};
    rec->valid = 1;
    rec->wan_id = 1;

    if (s.get({"wanName"})) fixed_copy(rec->wan_name, s.value);
    if (s.get({"wanMode"})) rec->wan_mode = static_cast<uint8_t>(to_long(s.value));
    if (s.get({"service"})) rec->service = service_from_router(to_long(s.value));
    if (s.get({"ipMode"})) rec->ip_mode = static_cast<uint8_t>(to_long(s.value));
    if (s.get({"ipProtocol"})) {
        const long v = to_long(s.value);
        rec->ip_protocol = v == 1 ? 0 : v == 2 ? 1 : 2;
    }
    if (s.get({"ipv6Mode"})) rec->ipv6_addr_mode = to_long(s.value) == 0 ? 1 : 0;
    {
        // A napt value that is not boolean-like lets the nat key decide.
        uint8_t b;
        if (ow_json_get_u8(start, "napt", &b) == 0 || ow_json_get_u8(start, "nat", &b) == 0) rec->nat_enable = b;
    }
    rec->vlan_id = 0xFFFF;
    if (s.get({"vid"})) {
        const long v = to_long(s.value);
        if (v >= 1 && v <= 4095) {
            rec->vlan_id = static_cast<uint16_t>(v);
            rec->vlan_mode = 1;
        }
    }
    if (s.get({"prio", "priority", "cos"})) rec->priority = static_cast<uint8_t>(to_long(s.value));
    if (s.get({"status"})) {
        uint8_t b;
        rec->conn_status = ow_json_get_u8(start, "status", &b) == 0 ? b : static_cast<uint8_t>(to_long(s.value));
    }
    if (s.get({"mtu"})) rec->mtu = static_cast<uint16_t>(to_long(s.value));
    if (s.get({"ip", "ipaddr", "ipv4Addr"})) rec->ipv4_addr = ipv4_from_text(s.value);
    if (s.get({"mask", "netmask", "ipv4Mask"})) rec->ipv4_mask = ipv4_from_text(s.value);
    if (s.get({"gateway", "ipv4Gateway"})) rec->ipv4_gateway = ipv4_from_text(s.value);
    if (s.get({"priDns", "dns", "ipv4Dns1"})) rec->ipv4_dns1 = ipv4_from_text(s.value);
    if (s.get({"secDns", "dns2", "ipv4Dns2"})) rec->ipv4_dns2 = ipv4_from_text(s.value);
    if (s.get({"priDnsV6", "ipv6Dns1"})) ipv6_from_text(s.value, rec->ipv6_dns1);
    if (s.get({"secDnsV6", "ipv6Dns2"})) ipv6_from_text(s.value, rec->ipv6_dns2);
    if (s.get({"ipv6Addr"}) && s.value[0] != '\0') {
        char *slash = std::strchr(s.value, '/');
        if (slash) {
            *slash = '\0';
            rec->ipv6_prefix_len = static_cast<uint32_t>(to_ulong(slash + 1));
        }
        ipv6_from_text(s.value, rec->ipv6_addr);
    }
    if (s.get({"ipv6Gateway"})) ipv6_from_text(s.value, rec->ipv6_gateway);
    if (s.get({"pppUser", "username", "pppUsername"})) fixed_copy(rec->ppp_username, s.value);
    if (s.get({"pppPwd", "password", "pppPassword"})) fixed_copy(rec->ppp_password, s.value);
    if (s.get({"pppServName"})) fixed_copy(rec->ppp_service_name, s.value);
    if (s.get({"mac", "macaddr"})) {
        unsigned m[6];
        if (std::sscanf(s.value, "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6)
            for (int i = 0; i < 6; ++i) rec->mac[i] = static_cast<uint8_t>(m[i]);
    }

    uint8_t auto_dns = 1, auto_dns6 = 1;
    (void)ow_json_get_u8(start, "autoDns", &auto_dns);
    (void)ow_json_get_u8(start, "autoDnsV6", &auto_dns6);
    switch (rec->ip_protocol) {
    case 1: rec->dns_manual = !auto_dns6; break;
    case 2: rec->dns_manual = auto_dns ? !auto_dns6 : 1; break;
    default: rec->dns_manual = !auto_dns; break;
    }
    return 0;
}

int ow_wan_config_document(const lldp_wan_config *rec, std::string *doc, std::string_view connection)
{
    if (rec == nullptr || doc == nullptr) return -1;

    const bool static6 = !all_zero(rec->ipv6_addr, 16);
    std::string addr6;
    int ipv6_mode;
    if (static6) {
        addr6 = ipv6_text(rec->ipv6_addr);
        addr6 += '/';
        addr6 += std::to_string(rec->ipv6_prefix_len ? rec->ipv6_prefix_len : 64u);
        ipv6_mode = 1;
    } else {
        ipv6_mode = rec->ipv6_addr_mode == 1 ? 0 : 2;
    }
    const int ip_protocol = rec->ip_protocol == 0 ? 1 : rec->ip_protocol == 1 ? 2 : 3;

    bool auto_dns;
    if (rec->ip_mode == 2) auto_dns = rec->dns_manual == 0;
    else auto_dns = rec->dns_manual == 0 && rec->ipv4_dns1 == 0 && rec->ipv4_dns2 == 0;

    bool auto_dns6;
    if (rec->ip_protocol == 1) auto_dns6 = rec->dns_manual == 0;
    else if (!all_zero(rec->ipv6_dns1, 16) || !all_zero(rec->ipv6_dns2, 16)) auto_dns6 = false;
    else if (static6) auto_dns6 = rec->dns_manual == 0;
    else auto_dns6 = true;

    const bool tagged = rec->vlan_id >= 1 && rec->vlan_id <= 4095;

    platform::JsonObject o;
    o.num("wanId", rec->wan_id ? rec->wan_id : 1)
        .num("wanMode", rec->wan_mode)
        .num("ipProtocol", ip_protocol)
        .num("ipMode", rec->ip_mode)
        .num("ipv6Mode", ipv6_mode)
        .boolean("napt", rec->nat_enable != 0)
        .boolean("vlanMode", tagged)
        .num("vid", tagged ? rec->vlan_id : 0);
    if (rec->priority <= 7) o.num("prio", rec->priority);
    o.num("mtu", rec->mtu ? rec->mtu : 1500)
        .num("service", service_to_router(rec->service))
        .boolean("autoDns", auto_dns)
        .str("priDns", auto_dns ? std::string() : ipv4_text(rec->ipv4_dns1))
        .str("secDns", auto_dns ? std::string() : ipv4_text(rec->ipv4_dns2))
        .boolean("autoDnsV6", auto_dns6)
        .str("priDnsV6", auto_dns6 ? std::string() : ipv6_text(rec->ipv6_dns1))
        .str("secDnsV6", auto_dns6 ? std::string() : ipv6_text(rec->ipv6_dns2))
        .str("ipv6Addr", addr6)
        .str("ipv6Gateway", static6 ? ipv6_text(rec->ipv6_gateway) : std::string())
        .str("pppUser", fixed_view(rec->ppp_username))
        .str("pppPwd", fixed_view(rec->ppp_password))
        .str("pppServName", fixed_view(rec->ppp_service_name))
        .str("ip", ipv4_text(rec->ipv4_addr))
        .str("mask", ipv4_text(rec->ipv4_mask))
        .str("gateway", ipv4_text(rec->ipv4_gateway));
    carry_unmanaged(o, connection);
    std::string text = o.text();
    if (text.size() > OW_WAN_DOCUMENT_MAX) return -1;
    *doc = std::move(text);
    return 0;
}

std::string_view ow_wan_connection(std::string_view printed, unsigned wan_id)
{
    namespace json = platform::json;
    const std::size_t colon = json::find_key(printed, std::to_string(wan_id));
    const std::size_t at = json::skip_blanks(printed, colon == json::npos ? 0 : colon);
    if (at >= printed.size() || printed[at] != '{') return {};
    const auto [begin, end] = json::next_object(printed, at);
    if (begin != at) return {};
    const std::string_view object = printed.substr(begin, end - begin);
    long long id = 0;
    if (colon == json::npos && (!json::get_int(object, "wanId", id) || id != wan_id)) return {};
    return object;
}

int ow_wan_config_read(lldp_wan_config *rec, std::string *printed)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    std::string out;
    if (syswan_all(out) < 0 || out.empty()) return -1;
    const int rc = ow_wan_config_parse(out.c_str(), rec);
    if (printed) *printed = std::move(out);
    return rc;
}

int ow_wan_config_write(const lldp_wan_config *rec, std::string_view printed)
{
    if (rec == nullptr) return -1;
    const unsigned id = rec->wan_id ? rec->wan_id : 1;
    const std::string_view connection = ow_wan_connection(printed, id);
    if (connection.empty()) {
        agent_log(LOG_ERR, "WAN connection %u not written: the WAN service does not show it", id);
        return -1;
    }
    std::string doc;
    if (ow_wan_config_document(rec, &doc, connection) != 0) {
        agent_log(LOG_ERR, "WAN connection %u not written: its document would exceed %zu characters", id,
                  OW_WAN_DOCUMENT_MAX);
        return -1;
    }
    const int st = platform::syswan::modify(doc);
    command_done("ubus call syswan modify", st);
    return st == 0 ? 0 : -1;
}

int router_wan_config_status_get(lldp_wan_config *rec) { return ow_wan_config_read(rec, nullptr); }

int router_wan_config_status_set(const lldp_wan_config *rec)
{
    if (rec == nullptr) return -1;
    std::string printed;
    if (syswan_all(printed) < 0) return -1;
    return ow_wan_config_write(rec, printed);
}
