#include "hostcall/core/wan_cfg.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/clock.h"
#include "hostcall/core/log.h"
#include "platform/fixed_text.h"
#include "platform/json.h"
#include "platform/syswan.h"

namespace hc {
namespace {

// What set_wan_cfg writes for each connection type; texts not set here stay
// empty.
struct TypeValues {
    const char *name;
    int vid_arg;  // the argument holding the VLAN id
    uint32_t mtu;
    int32_t prio;
    int32_t ip_mode;
    int32_t ip_protocol;
    int32_t autos;  // automatic DNS and IPv6 DNS, IPv6 prefix proxy, dial mode
};
constexpr TypeValues kTypes[] = {
    {"dhcp", 2, 1500, 1, 0, 3, 1},
    {"static", 7, 1500, 0, 1, 1, 0},
    {"pppoe", 5, 1492, 1, 2, 3, 1},
};

const TypeValues *type_values(std::string_view type)
{
    for (const TypeValues &t : kTypes)
        if (type == t.name) return &t;
    return nullptr;
}

// The connection object's members in the order the service's callers have
// always sent them, each read from its record field.
enum class Kind : uint8_t {
    LowByte,  // the low byte of a 32-bit field
    Number,   // an unsigned 32-bit field
    Bool,     // true when the 32-bit field is not 0
    Text,     // the field's text, up to its NUL or its end
};
struct Member {
    const char *key;
    Kind kind;
    uint16_t offset;
    uint16_t width;
};
#define HC_MEMBER(key, kind, field) \
    Member { key, Kind::kind, offsetof(platform_wan_cfg, field), sizeof(platform_wan_cfg::field) }
constexpr Member kMembers[] = {
    HC_MEMBER("wanMode", LowByte, wan_mode),
    HC_MEMBER("ipProtocol", LowByte, ip_protocol),
    HC_MEMBER("ipMode", LowByte, ip_mode),
    HC_MEMBER("napt", Bool, napt),
    HC_MEMBER("vlanMode", Bool, vlan_mode),
    HC_MEMBER("vid", Number, vid),
    HC_MEMBER("prio", LowByte, prio),
    HC_MEMBER("mtu", Number, mtu),
    HC_MEMBER("service", LowByte, service),
    HC_MEMBER("disableLanDhcp", Bool, disable_lan_dhcp),
    HC_MEMBER("bind", Text, bind),
    HC_MEMBER("autoDns", Bool, auto_dns),
    HC_MEMBER("priDns", Text, pri_dns),
    HC_MEMBER("secDns", Text, sec_dns),
    HC_MEMBER("autoDnsV6", Bool, auto_dns_v6),
    HC_MEMBER("priDnsV6", Text, pri_dns_v6),
    HC_MEMBER("secDnsV6", Text, sec_dns_v6),
    HC_MEMBER("ip", Text, ip),
    HC_MEMBER("mask", Text, mask),
    HC_MEMBER("gateway", Text, gateway),
    HC_MEMBER("ipv6PrefixProxy", Bool, ipv6_prefix_proxy),
    HC_MEMBER("ipv6Addr", Text, ipv6_addr),
    HC_MEMBER("ipv6Gateway", Text, ipv6_gateway),
    HC_MEMBER("ipv6Prefix", Text, ipv6_prefix),
    HC_MEMBER("pppUser", Text, ppp_user),
    HC_MEMBER("pppPwd", Text, ppp_pwd),
    HC_MEMBER("pppServName", Text, ppp_serv_name),
    HC_MEMBER("dailMode", Bool, dail_mode),
    HC_MEMBER("ipv6DsLite", Bool, ipv6_dslite),
    HC_MEMBER("ipv6AddrDsLite", Text, ipv6_addr_dslite),
};
#undef HC_MEMBER

}  // namespace

int fill_wan_record(const WanArgs &a, platform_wan_cfg &r)
{
    std::memset(&r, 0, sizeof r);
    const char *type = a.text[1];
    const TypeValues *tv = type ? type_values(type) : nullptr;
    if (!tv) {
        HC_ERR_IN("set_wan_cfg", "Unknown WAN type: %s\n", type ? type : "(null)");
        return -1;
    }
    platform::fixed_copy(r.wan_type, type);
    if (tv->ip_mode == 1) {
        for (int i = 2; i <= 6; ++i) {
            if (!a.text[i]) {
                HC_ERR_IN("set_wan_cfg", "Static IP mode parameters missing\n");
                return -1;
            }
        }
        platform::fixed_copy(r.ip, a.text[2]);
        platform::fixed_copy(r.mask, a.text[3]);
        platform::fixed_copy(r.gateway, a.text[4]);
        // "0.0.0.0" means no server.
        if (std::strcmp(a.text[5], "0.0.0.0") != 0) platform::fixed_copy(r.pri_dns, a.text[5]);
        if (std::strcmp(a.text[6], "0.0.0.0") != 0) platform::fixed_copy(r.sec_dns, a.text[6]);
    } else if (tv->ip_mode == 2) {
        platform::fixed_copy(r.ppp_user, a.text[2]);
        platform::fixed_copy(r.ppp_pwd, a.text[3]);
        platform::fixed_copy(r.ppp_serv_name, a.text[4]);
    }
    r.vid = a.number[tv->vid_arg];
    r.vlan_mode = r.vid != 0;
    r.mtu = tv->mtu;
    r.prio = tv->prio;
    r.ip_mode = tv->ip_mode;
    r.wan_mode = 1;
    r.service = 1;
    r.ip_protocol = tv->ip_protocol;
    r.auto_dns = r.auto_dns_v6 = r.ipv6_prefix_proxy = r.dail_mode = tv->autos;
    r.napt = 1;
    platform::fixed_copy(r.ipv6_addr, "/");
    platform::fixed_copy(r.bind, "000000000000");
    return 0;
}

int set_wan_cfg(const WanArgs &args)
{
    platform_wan_cfg rec;
    if (fill_wan_record(args, rec) != 0) return -1;
    if (agent::send_wan_cfg(rec) != agent::kOk) {
        HC_ERR("Error: Failed to send WAN config to MQTT process\n");
        return -1;
    }
    return 0;
}

platform::Buffer wan_object(const platform_wan_cfg &r, bool iptv)
{
    const auto *base = reinterpret_cast<const char *>(&r);
    platform::JsonObject o(platform::JsonStyle::Spaced);
    for (const Member &m : kMembers) {
        const char *p = base + m.offset;
        uint32_t v = 0;
        if (m.kind != Kind::Text) std::memcpy(&v, p, sizeof v);
        switch (m.kind) {
        case Kind::LowByte: o.num(m.key, static_cast<uint8_t>(v)); break;
        case Kind::Number: o.num(m.key, v); break;
        case Kind::Bool: o.boolean(m.key, v != 0); break;
        case Kind::Text: o.str(m.key, platform::fixed_view(p, m.width)); break;
        }
    }
    if (iptv) o.num("isIptvWan", 1);
    return o.take();
}

platform::Buffer wan_modify_document(int wan_id, std::string_view object)
{
    char head[24];
    const int n = std::snprintf(head, sizeof head, "{\"wanId\":%d,", wan_id);
    platform::Buffer doc;
    doc.append(head, static_cast<std::size_t>(n));
    if (!object.empty()) doc.append(object.substr(1));
    return doc;
}

int put_connection(const char *caller, const platform::Buffer &object, int wan_id, std::size_t limit, unsigned delay_s)
{
    if (!object.ok()) {
        HC_ERR_IN(caller, "Out of memory for the connection object, not applied\r\n");
        return -1;
    }
    if (object.size() + 2 > limit) {
        HC_ERR_IN(caller, "Connection object of %zu characters exceeds %zu, not applied\r\n", object.size(), limit - 2);
        return -1;
    }
    if (delay_s) sleep_seconds(delay_s);
    const bool add = wan_id <= 0;
    platform::Buffer doc;
    if (!add) {
        doc = wan_modify_document(wan_id, object.view());
        if (!doc.ok()) {
            HC_ERR_IN(caller, "Out of memory for the modify document, not applied\r\n");
            return -1;
        }
    }
    const int st = add ? platform::syswan::add(object.view()) : platform::syswan::modify(doc.view());
    if (st != 0) HC_ERR_IN(caller, "syswan %s exited with %d\r\n", add ? "add" : "modify", st);
    return 0;
}

int apply_wan_record(const platform_wan_cfg &rec)
{
    unsigned max_id = 0;
    if (platform::syswan::max_id(&max_id) == -1) {
        std::perror("popen");
        HC_ERR_IN("platform_set_wan_cfg", "Cannot ask the WAN service for its highest connection id\r\n");
        return 1;
    }
    const std::string_view type = platform::fixed_view(rec.wan_type);
    if (!type_values(type)) {
        std::printf("[%s] Unknow Wan Type: %.*s\n", "platform_set_wan_cfg", static_cast<int>(type.size()), type.data());
        return -1;
    }
    // No connection yet: create one; otherwise the first one is replaced,
    // whatever the highest id.
    return put_connection("platform_set_wan_cfg", wan_object(rec, false), max_id == 0 ? 0 : 1, kWanObjectLimit, 3);
}

}  // namespace hc
