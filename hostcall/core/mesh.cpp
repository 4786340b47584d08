#include "hostcall/core/mesh.h"

#include <cstdio>

#include "hostcall/core/mac_text.h"
#include "hostcall/core/mesh_scan.h"
#include "platform/ubus_call.h"

namespace hc {

int read_topology(std::string &out)
{
    out.clear();
    return platform::ubus_call("em.topology_show", "get", nullptr, &out) < 0 ? -1 : 0;
}

bool is_mesh_member(const char *mac_text)
{
    uint8_t mac[6];
    if (!mac_text || !parse_mac_text(mac_text, mac)) return false;
    std::string topo;
    if (read_topology(topo) != 0) {
        std::perror("popen failed");
        return false;
    }
    return topology_has_mac(topo, mac);
}

}  // namespace hc
