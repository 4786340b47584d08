// Script functions of the settings pages: the firewall, IPTV and smart QoS
// settings, the VLAN check and the self-diagnosis.
#include "hostcall/core/features.h"
#include "hostcall/core/iptv.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"

int get_firewall_info(lua_State *L)
{
    hc::FirewallInfo f;
    hc::read_firewall_info(f);
    return add_firewall_info_to_lua(L, f.level, f.prevent_dos, f.smart_prevent, f.drop_invalid, f.send_icmp_redirects,
                                    f.rfc1918_filter, f.dns_anti_fraud, f.reverse_path_filter);
}

int get_iptv_info(lua_State *L)
{
    hc::IptvInfo i;
    hc::read_iptv_info(i);
    return add_iptv_info_to_lua(L, i.enable, i.vlan_mode, i.vlan_id, i.wan_port, i.lan_port);
}

int get_qos_info(lua_State *L) { return add_qos_info_to_lua(L, hc::read_ai_qos()); }

int lua_check_wan_vid_exists(lua_State *L)
{
    // A script's number goes in as a C int, printed "%u" as the check has it.
    lua_pushnumber(L, hc::check_wan_vid_exists(static_cast<unsigned>(hc::arg_int(L, 1))));
    return 1;
}

int command_diagonsis(lua_State *L)
{
    const bool dns = hc::arg_present(L, 1);
    const bool speed = hc::arg_present(L, 2);
    // The third flag asks for the weak-signal station list, which this
    // router does not provide.
    int pushed = 0;
    if (dns) pushed = add_dns_delay_to_lua(L, info_dns_query());
    if (speed) {
        uint32_t speeds[hc::kMaxDiagPorts];
        const int count = hc::read_port_speeds(speeds);
        if (pushed) lua_pop(L, 1);
        pushed = add_connection_speed_to_lua(L, speeds, count);
    }
    return pushed;
}
