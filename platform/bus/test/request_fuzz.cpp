// Request lines reach the host bus from any local process. Whatever the line,
// the answer is one line (the protocol's unit) holding the status a ubus
// client would see, and the arguments a method was given come back in its
// reply as they were sent: typed, escaped and read back intact.
#include "platform/bus/request.h"
#include "platform/json_scan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

int echo(const bus_arg *a, bus_reply *r)
{
    if (!a) return BUS_STATUS_OK;
    if (a[0].present) bus_reply_int(r, "a", a[0].i);
    if (a[1].present) bus_reply_string(r, "b", a[1].s);
    return BUS_STATUS_OK;
}
const bus_arg_policy kPolicy[] = {{"a", BUS_ARG_INT32}, {"b", BUS_ARG_STRING}};
const bus_method kMethods[] = {{"m", kPolicy, 2, echo}};
const bus_object kObject = {"o", kMethods, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    namespace json = platform::json;
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const std::string answer = platform::bus::dispatch(kObject, line);
    check(answer.find('\n') == std::string::npos);
    long long status = -1;
    check(json::get_int(answer, "status", status));

    platform::bus::Request req;
    if (!platform::bus::parse_request(line, req)) {
        check(status == BUS_STATUS_INVALID_ARGUMENT);
        return 0;
    }
    if (req.method != "m") {
        check(status == BUS_STATUS_METHOD_NOT_FOUND);
        return 0;
    }
    check(status == BUS_STATUS_OK);
    bus_arg args[2];
    platform::bus::match_policy(req, kPolicy, 2, args);
    const bool replied = req.has_args && (args[0].present || args[1].present);
    const std::size_t reply = json::find_key(answer, "reply");
    check((reply != json::npos) == replied);
    if (!replied) return 0;
    long long a = 0;
    check(json::get_int(answer, "a", a, reply) == (args[0].present != 0));
    check(!args[0].present || a == args[0].i);
    std::string b;
    check(json::get_string(answer, "b", b, reply) == (args[1].present != 0));
    check(!args[1].present || b == args[1].s);
    return 0;
}
