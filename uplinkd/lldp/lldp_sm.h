// The agent's one session with the ONT, driven by received frames and a
// once-a-second tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "uplinkd/lldp/lldp_auth.h"

constexpr size_t LLDP_SM_CFG_MAX = 1600;

enum : int {
    LLDP_SUB_HELLO = 0,
    LLDP_SUB_CHALLENGE = 1,
    LLDP_SUB_RESPONSE = 2,
    LLDP_SUB_SUCCESS = 3,
    LLDP_SUB_FAILURE = 4,
    LLDP_SUB_KEEPALIVE = 5,
    LLDP_SUB_OMCI = 6,
    LLDP_SUB_OAM = 8,
    LLDP_SUB_STATUS_REQ = 11,
    LLDP_SUB_STATUS_WAN = 12,
    LLDP_SUB_STATUS_WLAN_2G = 13,
    LLDP_SUB_STATUS_WLAN_5G = 14,
    LLDP_SUB_STATUS_TR069 = 15,
    LLDP_SUB_STATUS_STUN = 16,
    LLDP_SUB_STATUS_MQTT = 17,
};

// What the session tells the layer above about itself, for the logs and the
// status file. Nothing in it carries a key, a challenge or a response.
enum : int {
    LLDP_SM_EV_CHALLENGED = 1,  // a challenge went to the peer
    LLDP_SM_EV_AUTH_OK,         // the peer proved the key: a session stands
    LLDP_SM_EV_AUTH_FAILED,     // the peer did not prove it (reason)
    LLDP_SM_EV_SESSION_ENDED,   // the session fell (reason)
    LLDP_SM_EV_DROPPED,         // a frame was not acted on (reason)
    LLDP_SM_EV_HEARD,           // an LLDPDU of the peer (info): the ONT as it shows itself
};
enum : int {
    LLDP_SM_WHY_NONE = 0,
    LLDP_SM_WHY_BAD_RESPONSE,  // the response did not answer the router's challenge
    LLDP_SM_WHY_NO_RESPONSE,   // the challenge expired unanswered
    LLDP_SM_WHY_PEER_FAILURE,  // the peer reported a failure
    LLDP_SM_WHY_NO_SESSION,    // the peer spoke as if a session stood
    LLDP_SM_WHY_TIMEOUT,       // nothing from the peer for the session time
    LLDP_SM_WHY_MALFORMED,     // not a decodable LLDPDU
    LLDP_SM_WHY_FOREIGN,       // a vendor TLV of another organisation, or too short
    LLDP_SM_WHY_NOT_BOUND,     // not from the peer the session was granted to
};
struct lldp_sm_event {
    int kind;
    int reason;
    const char *ifname;                      // the port concerned
    const uint8_t *mac;                      // the peer's address (6 bytes); null when unknown
    const struct lldp_info *info = nullptr;  // LLDP_SM_EV_HEARD: the decoded LLDPDU, for the call only
};

using lldp_sm_auth_hook = void (*)(void *arg, int event);
using lldp_sm_event_hook = void (*)(void *arg, const lldp_sm_event *ev);
using lldp_sm_cfg_update_hook = int (*)(void *arg, int subtype, const uint8_t *data, int len);

struct lldp_sm_ctx {
    int active;
    char session_ifname[32];
    lldp_auth_ctx auth;
    lldp_sm_auth_hook auth_hook;
    void *auth_hook_arg;
    lldp_sm_cfg_update_hook cfg_update_hook;
    void *cfg_update_hook_arg;
    // The peer the session was granted to (arrival port and source MAC at
    // the moment of authentication). Only it may speak for the session.
    char bound_ifname[32];
    uint8_t bound_mac[6];
    // Where the pending challenge went, for the report when it expires.
    char challenged_ifname[32];
    uint8_t challenged_mac[6];
    lldp_sm_event_hook event_hook;
    void *event_hook_arg;
};

struct lldp_info;
// How the session reads a decoded LLDPDU's vendor TLVs: the subtype the
// frame dispatches on (the last one above 5, else the highest), or -1 when
// a TLV of another organisation or under 4 bytes voids the whole frame.
int lldp_sm_dispatch_subtype(const lldp_info *info);
// Joins the payloads of every vendor TLV of one subtype, in order, as a
// provisioning delivery; false when they do not fit in `size` bytes.
bool lldp_sm_merge_org_subtype_data(const lldp_info *info, int subtype, uint8_t *buf, size_t size, size_t *total);

lldp_sm_ctx *lldp_sm_get_ctx();
int lldp_sm_init(lldp_sm_ctx *ctx);
void lldp_sm_register_auth_hook(lldp_sm_ctx *ctx, lldp_sm_auth_hook fn, void *arg);
void lldp_sm_register_cfg_update_hook(lldp_sm_ctx *ctx, lldp_sm_cfg_update_hook fn, void *arg);
void lldp_sm_register_event_hook(lldp_sm_ctx *ctx, lldp_sm_event_hook fn, void *arg);
void lldp_sm_set_session_ifname(lldp_sm_ctx *ctx, const char *name);
int lldp_sm_on_rx(lldp_sm_ctx *ctx, const uint8_t *frame, size_t len, const char *ifname);
int lldp_sm_on_tick(lldp_sm_ctx *ctx, uint64_t now);
