// The library's clocks and whole-second waits (a download's elapsed time, the
// pauses between driver commands, the channel-scan spacing, the rate caches,
// the binding wait) go through here, so unit tests set the time and never wait.
#pragma once

#include <cstdint>

namespace hc {

// Seconds on the monotonic clock: elapsed times and spacing within a process,
// unaffected by the wall clock being set.
int64_t now_seconds();
// Seconds since the epoch: times written for other processes to read back
// (the rate caches), which a monotonic reading would not survive.
int64_t wall_seconds();
// Sleeps that many seconds (0 returns at once).
void sleep_seconds(unsigned seconds);

// Test seam: while set, the functions above call these instead (a null member
// keeps the real one). Process-wide: set it before any thread of the code
// under test runs; the functions must be safe to call from any thread.
struct ClockHooks {
    int64_t (*now)(void *ctx) = nullptr;
    int64_t (*wall)(void *ctx) = nullptr;
    void (*sleep)(unsigned seconds, void *ctx) = nullptr;
    void *ctx = nullptr;
};
void set_clock_hooks(const ClockHooks &hooks);

}  // namespace hc
