#include "platform/ubus_call.h"

#include <utility>

namespace platform {

int ubus_call(const char *object, const char *method, const char *arg, std::string *out, const UbusCallOptions &opt,
              RunResult *result)
{
    RunResult local;
    RunResult &res = result ? *result : local;
    if (out) out->clear();
    if (object == nullptr || method == nullptr) {
        res = RunResult{};
        return -1;
    }
    RunOptions ro;
    ro.capture = out != nullptr || result != nullptr;
    ro.max_output = opt.max_output;
    ro.timeout_ms = opt.timeout_ms;
    const int st =
        arg ? run({"ubus", "call", object, method, arg}, ro, &res) : run({"ubus", "call", object, method}, ro, &res);
    if (out) *out = result ? res.output : std::move(res.output);
    return st;
}

}  // namespace platform
