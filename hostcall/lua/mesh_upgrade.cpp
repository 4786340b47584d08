// Mesh upgrade and discovery for the scripts: requests to the cloud agent,
// which holds the discovered devices and the routers' download status.
#include "hostcall/core/mesh_upgrade.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/args.h"
#include "hostcall/lua/builders.h"

int upgrade_devices(lua_State *L)
{
    const char *lists[5];
    for (int i = 0; i < 5; ++i) lists[i] = hc::arg_text(L, i + 1);
    hc::send_upgrade_devices(lists);
    return 0;
}

int get_upgrade_info(lua_State *L)
{
    hc::UpgradeInfo info;
    if (hc::read_upgrade_info(info) != 0) return 0;
    if (info.count == 0) return add_nil_table(L);
    for (int i = 0; i < info.count; ++i) {
        const hc::UpgradeInfoEntry &e = info.entries[i];
        add_upgrade_info_to_lua(L, i == 0, e.key, e.mac, e.status, e.upgrade_time);
    }
    return 1;
}

int get_slave_device_discover_info_list(lua_State *L)
{
    udp_device_list_info list;
    if (hc::read_discovered_devices(list) != 0) return 0;
    if (list.device_num == 0) return add_nil_table(L);
    for (int i = 0; i < list.device_num; ++i) add_udp_device_to_lua(L, i == 0, i, list.devices[i]);
    return 1;
}

int upgrade_slave_udp_device_info(lua_State *)
{
    hc::refresh_discovered_devices();
    return 0;
}

int sync_project_id_to_slave_device(lua_State *)
{
    hc::sync_project_id();
    return 0;
}
