// Readers of what the mesh services print: the EasyMesh topology
// (em.topology_show), the DHCP leases (luci-rpc getDHCPLeases) and the
// terminal manager's client list (tmgr all). Pure: text in, values out, as
// the router has always searched them (first occurrence, blanks skipped,
// texts cut to their field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hc {

// The next "al_mac_addr" at or after pos: after its colon, spaces and tabs
// are skipped and, when a '"' follows, the text up to the next '"' is the
// value (otherwise value is empty). Returns where to go on from; npos when
// there is no further one.
std::size_t next_topology_mac(std::string_view text, std::size_t pos, std::string_view &value);

// Whether any "al_mac_addr" of the topology names the MAC (bytes compared,
// so case and separators do not matter).
bool topology_has_mac(std::string_view text, const uint8_t (&mac)[6]);

// The routers of the mesh: every "al_mac_addr" after the first (the
// topology's own entry), when it is a MAC text, upper-cased into the next
// slot of 32 bytes, at most max. Returns the number collected.
int topology_routers(std::string_view text, char (*macs)[32], int max);

// The leases of luci-rpc getDHCPLeases: each object of the array after
// "dhcp_leases". lease_address finds the first lease whose "macaddr" is the
// MAC (bytes compared) and whose "ipaddr" is not empty, and copies that
// address into out (cut to size - 1). False (out empty) when none does.
bool has_dhcp_leases(std::string_view text);
bool lease_address(std::string_view text, const uint8_t (&mac)[6], char *out, std::size_t size);

// Two answers of tmgr all, read as the two pipelines did: the clients' MAC
// texts are the 4th '"'-separated field of the lines of the first answer
// holding "hostname", their addresses that of the lines of the second
// holding "ip_address", paired by position.
struct TmgrLookup {
    int macs = 0;       // lines holding "hostname"
    int addresses = 0;  // lines holding "ip_address"
    char mac[18] = "";  // the partner of the first address equal to the one sought
    bool found = false;
};
TmgrLookup tmgr_mac_for_address(std::string_view hostnames, std::string_view addresses, std::string_view address);

}  // namespace hc
