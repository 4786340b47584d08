// One request on hostapd's control interface: a Unix datagram socket per
// interface (/var/run/hostapd/<ifname> on the router). The request is the
// command text as `hostapd_cli` sends it ("WPS_GET_STATUS"); the reply is one
// datagram holding the text `hostapd_cli` prints for it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where hostapd keeps its control sockets on the router.
inline constexpr char kHostapdCtrlDir[] = "/var/run/hostapd";

enum class CtrlReply {
    ok,         // *reply holds the reply
    no_socket,  // nothing listens at the path (missing, or a socket no one serves)
    failed,     // no reply before the deadline, or an I/O error
};

// Sends `request` to the control socket `ctrl_path` and waits at most
// `timeout_ms` for the reply, which ends at its first NUL as hostapd_cli
// prints it. hostapd answers to an address, so the request goes out from
// a socket bound to a path of our own in `client_dir`, unique per process
// and call and removed again in every case. Event messages (they begin
// with '<' and come only to clients that asked for them) are skipped.
CtrlReply hostapd_request(const char *ctrl_path, std::string_view request, int timeout_ms, std::string *reply,
                          const char *client_dir = "/tmp");

}  // namespace platform
