// Request lines reach the host bus from any local process.
#include "platform/bus/request.h"

#include <cstddef>
#include <cstdint>

namespace {
int echo(const bus_arg *, bus_reply *r)
{
    bus_reply_string(r, "s", "x");
    return 0;
}
const bus_arg_policy kPolicy[] = {{"a", BUS_ARG_INT32}, {"b", BUS_ARG_STRING}};
const bus_method kMethods[] = {{"m", kPolicy, 2, echo}};
const bus_object kObject = {"o", kMethods, 1};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    platform::bus::dispatch(kObject, std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
