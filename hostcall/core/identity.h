// Who this router is, as the cloud agent tells the cloud and the mesh: MAC,
// device id, model, versions, project and binding facts. Every getter reads
// the device's state afresh.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc {

// The device's MAC, from one source: UCI network.@device[0].macaddr when it
// is a MAC text, else the first line of /sys/class/net/br-lan/address.
// text receives six groups joined by ':' (17 characters and a NUL), the
// digits in the case found; mac, when not null, the bytes. 0, or -1 (logged)
// when neither source holds a MAC.
int device_mac(char (&text)[18], uint8_t *mac = nullptr);

}  // namespace hc
