// The Internet (WAN) connection: the record a script hands to the cloud agent,
// and the agent's application of it through the WAN service.
#pragma once

#include <cstddef>
#include <string_view>

#include "hostcall/include/hostcall.h"
#include "platform/buffer.h"

namespace hc {

// A script's set_wan_cfg arguments by position (1 = the type); index 0 is
// unused. Texts are null when absent, numbers 0.
struct WanArgs {
    const char *text[8];
    unsigned number[8];
};

// Fills rec (zeroed first) for the type named by argument 1. 0, or -1
// (logged) for an unknown type or a static request missing a value.
int fill_wan_record(const WanArgs &args, platform_wan_cfg &rec);
// Fills the record and sends it to the agent. 0, or -1 (logged).
int set_wan_cfg(const WanArgs &args);

// The WAN service's connection object for the record, with the keys, order
// and spacing its readers expect ("key": value, ", " between members); iptv
// appends "isIptvWan": 1. Texts are read within their fields and escaped.
// Not ok() when memory ran out.
platform::Buffer wan_object(const platform_wan_cfg &rec, bool iptv);
// The service's modify document for connection wan_id: {"wanId":N, then the
// object's members. Not ok() when memory ran out.
platform::Buffer wan_modify_document(int wan_id, std::string_view object);
// The room the service's callers have always given an object: characters,
// counted with the two quotes that once surrounded it on a shell line. (The
// whole command had 1279, which an object within these limits never fills.)
constexpr std::size_t kWanObjectLimit = 1023;
constexpr std::size_t kIptvObjectLimit = 1151;
// Waits delay_s seconds, then adds the object as a new connection (wan_id 0 or
// less) or replaces connection wan_id with it. An object longer than its
// room is refused (-1, logged) rather than cut, and so is an object or a
// document that ran out of memory; otherwise 0, whatever the service
// answered (a failure is logged). The log names caller, the agent's entry
// point.
int put_connection(const char *caller, const platform::Buffer &object, int wan_id, std::size_t limit, unsigned delay_s);

// Applies a record as platform_set_wan_cfg: 0 after the service call, -1 for
// an unknown type or an object that does not fit, 1 when the service cannot
// be asked for its highest connection id. The service call comes 3 s after
// the query (hc::sleep_seconds).
int apply_wan_record(const platform_wan_cfg &rec);

}  // namespace hc
