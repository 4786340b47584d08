// Wall-clock seconds and whole-second waits. Tests put their own clock in
// place, so no unit test waits or depends on the time of day.
#pragma once

namespace hc {

struct Clock {
    long long (*now)();               // seconds since the epoch, as time()
    void (*sleep)(unsigned seconds);  // as sleep()
};

long long now_seconds();
void sleep_seconds(unsigned seconds);

// Puts c in place of the real clock; null restores the real one. c must
// outlive its use.
void set_clock(const Clock *c);

}  // namespace hc
