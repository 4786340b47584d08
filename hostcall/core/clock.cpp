#include "hostcall/core/clock.h"

#include <time.h>

#include <cerrno>

namespace hc {
namespace {
ClockHooks g_hooks;

int64_t read_clock(clockid_t id)
{
    struct timespec ts;
    ::clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}
}  // namespace

void set_clock_hooks(const ClockHooks &hooks) { g_hooks = hooks; }

int64_t now_seconds() { return g_hooks.now ? g_hooks.now(g_hooks.ctx) : read_clock(CLOCK_MONOTONIC); }

int64_t wall_seconds() { return g_hooks.wall ? g_hooks.wall(g_hooks.ctx) : read_clock(CLOCK_REALTIME); }

void sleep_seconds(unsigned seconds)
{
    if (g_hooks.sleep) {
        g_hooks.sleep(seconds, g_hooks.ctx);
        return;
    }
    struct timespec left = {static_cast<time_t>(seconds), 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace hc
