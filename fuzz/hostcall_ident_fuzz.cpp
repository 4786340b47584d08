// What hostcall's identity and mesh readers take from outside: the version
// file, the WAN service's connections, the bridge client's status, the mesh
// topology, the DHCP leases and the terminal manager's client list. Input:
// one byte choosing the reader, then the text. Every output must stay within
// its field and be terminated; every address found must be one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hostcall/core/ident_scan.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/core/mesh_scan.h"

namespace {

void terminated(const char *field, std::size_t width)
{
    if (!std::memchr(field, 0, width)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    // A copy of exactly the text's bytes, so any read beyond shows.
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view t(text);
    const uint8_t mac[6] = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
    switch (data[0] % 6) {
    case 0: {
        char product[64];
        const bool found = hc::product_name(t, product, sizeof product);
        terminated(product, sizeof product);
        if (!found && product[0]) __builtin_trap();
        const hc::ModelInfo &m = hc::model_for_product(product);
        if (!m.name || !m.pn_type || m.code < 0 || m.code > 5) __builtin_trap();
        break;
    }
    case 1:
    case 2: {
        char ip[16];
        std::memset(ip, 'z', sizeof ip);
        const bool found =
            data[0] % 6 == 1 ? hc::wan_address_from_connections(t, ip) : hc::wan_address_from_lan_dhcpc(t, ip);
        terminated(ip, sizeof ip);
        if (found != hc::usable_ipv4(ip)) __builtin_trap();
        break;
    }
    case 3: {
        char macs[8][32];
        const int n = hc::topology_routers(t, macs, 8);
        if (n < 0 || n > 8) __builtin_trap();
        for (int i = 0; i < n; ++i) {
            terminated(macs[i], sizeof macs[i]);
            if (!hc::parse_mac_text(macs[i], nullptr)) __builtin_trap();
        }
        hc::topology_has_mac(t, mac);
        break;
    }
    case 4: {
        char ip[32];
        std::memset(ip, 'z', sizeof ip);
        const bool found = hc::lease_address(t, mac, ip, sizeof ip);
        terminated(ip, sizeof ip);
        if (found == (ip[0] == '\0')) __builtin_trap();
        hc::has_dhcp_leases(t);
        break;
    }
    case 5: {
        const std::size_t cut = t.find('\n');
        const std::string_view address = t.substr(0, cut == std::string_view::npos ? 0 : cut);
        const hc::TmgrLookup r = hc::tmgr_mac_for_address(t, t.substr(t.size() / 2), address);
        terminated(r.mac, sizeof r.mac);
        if (r.macs < 0 || r.macs > 256 || r.addresses < 0 || r.addresses > 256) __builtin_trap();
        if (r.found && (address.size() > 15 || r.addresses == 0 || r.macs == 0)) __builtin_trap();
        break;
    }
    }
    return 0;
}
