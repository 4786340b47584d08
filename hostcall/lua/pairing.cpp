// Cloud-assisted pairing for the scripts: every function is a request to
// the cloud agent. MACs come and go as 12 lower-case hex digits.
#include <cstring>

#include "hostcall/core/log.h"
#include "hostcall/core/pairing.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"

int get_scan_result_table(lua_State *L)
{
    hc::ScanTable scan;
    if (hc::read_scan_table(scan) != 0) return 0;
    if (scan.count == 0) return add_nil_table(L);
    for (int k = 0; k < scan.count; ++k)
        add_scan_result_to_lua(L, k == 0, k, scan.entries[k].mac, scan.entries[k].ssid);
    return 1;
}

int cmd_pair(lua_State *L)
{
    const char *arg = hc::arg_text(L, 1);
    if (!arg) return 0;
    char mac[18];
    hc::agent_mac_text(arg, mac);
    platform_add_new_agent(mac);
    return 0;
}

int get_pair_result_table(lua_State *L)
{
    HC_DEBUG("==> %s\r\n", __func__);
    char mac[18], status[8];
    hc::get_pair_result(mac, status);
    add_pair_result_to_lua(L, mac, status);
    HC_DEBUG("<== %s\r\n", __func__);
    return 1;
}

int set_del_device(lua_State *L)
{
    const char *arg = hc::arg_text(L, 1);
    if (!arg || std::strlen(arg) < 12) return 0;
    char mac[18];
    hc::agent_mac_text(arg, mac);
    platform_del_agent(mac);
    return 0;
}
