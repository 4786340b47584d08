// The library's clock and sleeps. Waits of whole seconds (a download's
// elapsed time, the pauses between driver commands, the channel-scan spacing)
// go through here, so unit tests replace both and never wait.
#pragma once

#include <cstdint>

namespace hc {

// Seconds on the monotonic clock: unaffected by the wall clock being set.
int64_t now_seconds();
// Sleeps that many seconds (0 returns at once).
void sleep_seconds(unsigned seconds);

// Test seam: while set, now_seconds() and sleep_seconds() call these instead.
// Null restores the real ones. Process-wide: set it before any thread of the
// code under test runs; the functions must be safe to call from any thread.
struct ClockHooks {
    int64_t (*now)(void *ctx) = nullptr;
    void (*sleep)(unsigned seconds, void *ctx) = nullptr;
    void *ctx = nullptr;
};
void set_clock_hooks(const ClockHooks &hooks);

}  // namespace hc
