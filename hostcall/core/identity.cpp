#include "hostcall/core/identity.h"

#include <cstring>

#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kBridgeAddress = "/sys/class/net/br-lan/address";

// The MAC source's reports name the exported function the agent knows.
#define MAC_ERR(fmt, ...) ::hc::log(kLogError, "[%s][%d] " fmt, "get_device_mac", __LINE__, __VA_ARGS__)

}  // namespace

int device_mac(char (&text)[18], uint8_t *mac)
{
    text[0] = '\0';
    // Read wider than a MAC so a longer value is refused, not cut into one.
    char uci[64] = "";
    if (zkuci_get("network", "@device[0]", "macaddr", uci, sizeof uci) == 0 && mac_text_with_colons(uci, text)) {
        parse_mac_text(text, mac);
        return 0;
    }
    char line[64];
    if (!read_first_line(kBridgeAddress, line, sizeof line)) {
        if (path_exists(kBridgeAddress)) MAC_ERR("Failed to read from file %s\r\n", kBridgeAddress);
        else MAC_ERR("Failed to open file %s\r\n", kBridgeAddress);
        return -1;
    }
    if (!mac_text_with_colons(line, text)) {
        MAC_ERR("No MAC address found in file %s\r\n", kBridgeAddress);
        return -1;
    }
    parse_mac_text(text, mac);
    return 0;
}

}  // namespace hc
