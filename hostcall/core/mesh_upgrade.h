// Upgrading the mesh's other routers and the routers found by UDP discovery.
// The cloud agent does the work: it holds the discovered devices and each
// router's download status. Scripts start an upgrade, read the status and
// the discovered devices through it; the agent renders the status as JSON
// with the two renderers here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hostcall/include/hostcall.h"
#include "platform/unix_socket.h"

namespace hc {

// ---- upgrade event ----

// The five '|'-separated lists of upgrade_devices, walked in step: item n
// of each list forms entry n when all five are non-empty, cut to their
// fields. Lists are cut to 255, 511, 511, 63 and 5119 characters; a null
// list is empty. The walk ends at 8 entries, or with a warning when one of
// lists 1 to 4 is used up or list 5 has no item for a turn. Returns the
// entries made (0 to 8) in ev (zeroed first).
int build_upgrade_event(const char *const lists[5], upgrade_event_info &ev);
// Builds the event and sends it to the agent; nothing is sent without an
// entry. 0, or -1 (logged).
int send_upgrade_devices(const char *const lists[5]);

// ---- download status ----

// "DOWNLOAD_SUCCESS" ... "DOWNLOAD_ING" for the codes 3 to 7, else null.
const char *download_status_text(int status);

struct UpgradeInfoEntry {
    int key;  // the entry's position in the agent's list
    char mac[32];
    const char *status;
    int upgrade_time;
};
struct UpgradeInfo {
    int count;
    UpgradeInfoEntry entries[MAX_ROUTER_NUM];
};
// Lines of the status list's trace, appended to path while it could be
// opened (a null path writes none).
class UpgradeTrace {
public:
    explicit UpgradeTrace(const char *path);
    void line(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    platform::UniqueFd fd_;
};
// The status list in the agent's reply bytes (type 53), entries with an
// unknown status left out, each traced. 0, or -1 when the agent announced
// more than 16 routers.
int upgrade_info_from_reply(std::span<const uint8_t> reply, UpgradeInfo &out, UpgradeTrace &trace);
// Asks the agent and reads its reply, traced in /tmp/upgrade_info.log.
// 0 (the list may be empty: also when the agent did not answer in time), or
// -1 when the request failed or the agent announced more than 16 routers.
int read_upgrade_info(UpgradeInfo &out);

// ---- the agent's JSON renderers ----

// The largest document the renderers write into out, without its NUL.
constexpr std::size_t kUpgradeDocMax = 1023;
// {"upgrade_info":{"<key>":{"mac":..,"download_status":..,"upgrade_time":..},...}}
// into out (kUpgradeDocMax + 1 bytes), keeping only the whole entries that
// fit (the rest is logged as dropped). MACs that are no MAC text are left
// out. 0, or -1 when memory runs out (out is then "").
// The status list: entries of status 3 to 7 under their list position.
int render_upgrade_info(char *out, const upgrade_deivce_param_info &list);
// An upgrade event: every MAC of every entry "DOWNLOAD_ING", keyed from 0.
int render_upgrade_downloading(char *out, const upgrade_event_info &ev);

// ---- discovery ----

// The agent's discovered devices (type 62); when exactly one is listed the
// agent is first asked to refresh (type 63). 0 (the list may be empty), or
// -1 (logged) when the request failed or more than 16 were announced.
int read_discovered_devices(udp_device_list_info &out);
// Marks and asks for a refresh of the discovered devices (type 63).
void refresh_discovered_devices();
// Asks the agent to push the project id to the discovered devices (type 64).
void sync_project_id();

}  // namespace hc
