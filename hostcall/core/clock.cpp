#include "hostcall/core/clock.h"

#include <unistd.h>

#include <ctime>

namespace hc {
namespace {

long long real_now() { return static_cast<long long>(std::time(nullptr)); }
void real_sleep(unsigned seconds) { ::sleep(seconds); }

const Clock kReal{real_now, real_sleep};
const Clock *g_clock = &kReal;

}  // namespace

long long now_seconds() { return g_clock->now(); }
void sleep_seconds(unsigned seconds) { g_clock->sleep(seconds); }
void set_clock(const Clock *c) { g_clock = c ? c : &kReal; }

}  // namespace hc
