// The mesh as the cloud agent sees it: this router's role, the routers of
// the mesh with their LAN addresses, and address lookups among the clients.
#pragma once

#include "hostcall/include/hostcall.h"
#include "platform/buffer.h"

namespace hc {

// `ubus call em.topology_show get`: its output into out; 0, or -1 when the
// client cannot be run or memory ran out for its output.
int read_topology(platform::Buffer &out);

// Whether the MAC text names a router of the mesh topology (the own entry
// included). A text that is not a MAC text (12 hex digits, or 17 characters
// with separators) is never found, and nothing is asked then.
bool is_mesh_member(const char *mac_text);

// 0 without mesh (easymesh.easymesh_default.mesh_switch 0 or missing),
// otherwise mesh_mode + 1: 1 the controller, 2 an agent.
int mesh_role();

// Whether the mesh monitor reports the mesh link up in /tmp/mesh_status.
bool mesh_link_up();

// The routers of the mesh with their LAN addresses: this router alone
// (count 1, its own MAC) without mesh or when the topology names no other;
// otherwise up to 8 routers. 0, or -1 when the topology cannot be read (this
// router alone then as well).
int router_list(router_device_info *list, int &count);

// The MAC text (17 characters) of the LAN client holding the IPv4 address,
// from the terminal manager's list. 0, or -1 (logged).
int mac_by_address(const char *ip, char (&out)[18]);

// Whether the wireless side has had time to come up: /proc/uptime above 120 s.
bool wlan_initialised();

}  // namespace hc
