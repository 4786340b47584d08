// The mesh as the cloud agent sees it: this router's role, the routers of
// the mesh with their LAN addresses, and address lookups among the clients.
#pragma once

#include <string>

namespace hc {

// `ubus call em.topology_show get`: its output into out; 0, or -1 when the
// client cannot be run.
int read_topology(std::string &out);

// Whether the MAC text names a router of the mesh topology (the own entry
// included). A text that is not a MAC text (12 hex digits, or 17 characters
// with separators) is never found, and nothing is asked then.
bool is_mesh_member(const char *mac_text);

}  // namespace hc
