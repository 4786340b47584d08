// Client of the WAN service, the ubus object "syswan", through the ubus
// command-line client (argument vector, no shell). Documents carrying texts
// are built with platform::JsonObject, so they arrive escaped and intact.
#pragma once

#include <string>
#include <string_view>

#include "platform/json.h"

namespace platform::syswan {

// Each returns the ubus client's exit status (0 success, -1 could not run,
// or memory ran out for a document or the output: never an exception).
int all(std::string *out);  // ubus call syswan all
int all(Buffer *out);       // the same; out->ok() false when memory ran out
// ubus call syswan get {"wanId":n}; Spaced: {"wanId": n}; out->ok() false
// when memory ran out
int get(unsigned wan_id, Buffer *out, JsonStyle style = JsonStyle::Compact);
int max_id(unsigned *id);                  // ubus call syswan maxId; 0 when none
int add(std::string_view object_json);     // ubus call syswan add <doc>
int modify(std::string_view object_json);  // ubus call syswan modify <doc>, wanId first
// ubus call syswan del {"wanId":n}; Spaced: {"wanId": n}
int del(unsigned wan_id, JsonStyle style = JsonStyle::Compact);

// The highest connection id in what `maxId` printed ("maxId": n); 0 when the
// key is missing or its value is not a whole number that fits.
unsigned max_id_from_output(std::string_view text);

// Largest document passed to add/modify; a longer one is refused (-1), never cut.
inline constexpr std::size_t kMaxDocument = 8192;

}  // namespace platform::syswan
