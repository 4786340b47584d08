// The host backend's request line: {"method":"M","args":{...}}. Argument
// values are typed as blobmsg types them (an integer that fits 32 bits is
// INT32, a string STRING, anything else neither), then matched against the
// method's policy. The answer is one line: {"status":S} or, with a reply,
// {"status":0,"reply":{...}}.
#pragma once

#include "platform/bus/object.h"

#include <string>
#include <string_view>

namespace platform::bus {

// Runs a request line against an object: the answer line (without newline);
// status 2 for text that is not one JSON object of that shape.
std::string dispatch(const bus_object &object, std::string_view line);

}  // namespace platform::bus
