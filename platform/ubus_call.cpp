#include "platform/ubus_call.h"

#include <utility>

namespace platform {
namespace {

int call(const char *object, const char *method, const char *arg, bool capture, Buffer *into,
         const UbusCallOptions &opt, RunResult &res)
{
    if (object == nullptr || method == nullptr) {
        res = RunResult{};
        return -1;
    }
    RunOptions ro;
    ro.capture = capture;
    ro.max_output = opt.max_output;
    ro.timeout_ms = opt.timeout_ms;
    ro.output_to = into;
    return arg ? run({"ubus", "call", object, method, arg}, ro, &res) : run({"ubus", "call", object, method}, ro, &res);
}

}  // namespace

int ubus_call(const char *object, const char *method, const char *arg, std::string *out, const UbusCallOptions &opt,
              RunResult *result)
{
    RunResult local;
    RunResult &res = result ? *result : local;
    if (out) out->clear();
    const int st = call(object, method, arg, out != nullptr || result != nullptr, nullptr, opt, res);
    if (out) *out = result ? res.output : std::move(res.output);
    return st;
}

int ubus_call(const char *object, const char *method, const char *arg, Buffer *out, const UbusCallOptions &opt,
              RunResult *result)
{
    RunResult local;
    if (out) out->clear();
    return call(object, method, arg, out != nullptr || result != nullptr, out, opt, result ? *result : local);
}

}  // namespace platform
