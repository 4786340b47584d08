// `ubus call OBJECT METHOD [ARG]` through the runner: an argument vector, no
// shell, so an argument document reaches the bus exactly as built (see
// platform::JsonObject), whatever texts it carries.
#pragma once

#include <cstddef>
#include <string>

#include "platform/runner.h"

namespace platform {

struct UbusCallOptions {
    std::size_t max_output = 65536;  // bytes kept of what the client prints
    int timeout_ms = 10000;          // the client is killed after it; 0: wait as long as it takes
};

// Runs `ubus call OBJECT METHOD [ARG]` (ARG left out when null). Its output
// goes to *out (when given), cut to max_output; `result`, when given, tells
// whether it was cut or timed out. Returns the client's exit status (0 ok,
// -1 could not run or a null object or method, 128+N killed by signal N).
int ubus_call(const char *object, const char *method, const char *arg, std::string *out,
              const UbusCallOptions &opt = {}, RunResult *result = nullptr);
// The same with the output appended to a no-throw buffer (emptied first):
// when memory runs out there, out->ok() is false.
int ubus_call(const char *object, const char *method, const char *arg, Buffer *out, const UbusCallOptions &opt = {},
              RunResult *result = nullptr);
// Without output.
inline int ubus_call(const char *object, const char *method, const char *arg, std::nullptr_t,
                     const UbusCallOptions &opt = {}, RunResult *result = nullptr)
{
    return ubus_call(object, method, arg, static_cast<Buffer *>(nullptr), opt, result);
}

}  // namespace platform
