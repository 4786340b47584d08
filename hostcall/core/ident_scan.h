// Readers of what the identity sources print: the chip platform's version
// file, the WAN service's connections (syswan all) and the bridge-mode DHCP
// client's interface status. Pure: text in, values out, searched as the
// router always has (first occurrence of a key, blanks skipped, texts cut to
// their field).
#pragma once

#include <cstddef>
#include <string_view>

namespace hc {

// What `sed -n 's/.*product name\s*:\s*\(.*\)/\1/p'` prints first for the
// text of /etc/hi_version: on the first line that has "product name",
// blanks and a colon, the rest of the line after the last such place and the
// blanks after its colon, cut to size - 1. False (out empty) when no line
// has one.
bool product_name(std::string_view version_file, char *out, std::size_t size);

// The model table, matched by substring with the longest names first.
struct ModelInfo {
    int code;               // 0-5; -1 when the version file cannot be read
    const char *name;       // null for -1
    const char *pn_type;    // fallback part-number type; null for -1
    const char *dev_class;  // "ROUTER" for the router models, else "ONU"
};
const ModelInfo &model_for_product(std::string_view product);
// The row of a code (the code -1 row for any code not in the table).
const ModelInfo &model_for_code(int code);

// An address the cloud can be told: a dotted IPv4 text of at most 15
// characters other than "0.0.0.0".
bool usable_ipv4(std::string_view text);

// Of `ubus call syswan all`: from after its first character, each text from a
// "{" to the next "}" is one connection; the first with "service" 0, 1, 6 or 7,
// "status" 1, "wanMode" 1, bit 0 of "ipProtocol" set (missing numbers are 0,
// a missing service matches nothing; true and false are 1 and 0) and a
// usable "ip" gives its address into out[16]. False (out empty) otherwise.
bool wan_address_from_connections(std::string_view all, char *out);

// Of `ubus call network.interface.lan_dhcpc status`: the "address" between
// "ipv4-address" and the next "]", when usable, into out[16].
bool wan_address_from_lan_dhcpc(std::string_view status, char *out);

}  // namespace hc
