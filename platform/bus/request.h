// The host backend's request line: {"method":"M","args":{...}}. Argument
// values are typed as blobmsg types them (an integer that fits 32 bits is
// INT32, a string STRING, anything else neither), then matched against the
// method's policy. The answer is one line: {"status":S} or, with a reply,
// {"status":0,"reply":{...}}.
#pragma once

#include "platform/bus/object.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::bus {

struct Request {
    std::string method;
    bool has_args = false;
    struct Member {
        std::string key;
        enum { INT32, STRING, OTHER } kind = OTHER;
        int32_t i = 0;
        std::string s;
    };
    std::vector<Member> args;
};

// False for text that is not one JSON object of that shape.
bool parse_request(std::string_view line, Request &req);

// Fills one bus_arg per policy entry from the request's arguments; the
// strings point into req.
void match_policy(const Request &req, const bus_arg_policy *policy, int n, bus_arg *out);

// Runs a request line against an object: the answer line (without newline).
std::string dispatch(const bus_object &object, std::string_view line);

}  // namespace platform::bus
