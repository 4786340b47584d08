#include "hostcall/core/chan_scan.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hostcall/core/clock.h"
#include "hostcall/core/command.h"
#include "hostcall/include/hostcall.h"

namespace hc {
namespace {

constexpr int64_t kPlainScanSpacing = 60;
constexpr int64_t kNever = INT64_MIN;

// When the last plain scan started (the clock's seconds), kNever before one.
std::atomic<int64_t> g_last_plain_start{kNever};

// The flag is a plain byte of the C interface. Every access here goes
// through the compiler's atomic builtins: std::atomic_ref is missing from
// libc++ before version 19 (the musl builds' runtime).
unsigned char flag_load() { return __atomic_load_n(&scaning_run_flag, __ATOMIC_SEQ_CST); }
void flag_store(unsigned char v) { __atomic_store_n(&scaning_run_flag, v, __ATOMIC_SEQ_CST); }
bool flag_claim()
{
    unsigned char idle = 0;
    return __atomic_compare_exchange_n(&scaning_run_flag, &idle, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// The thread's argument: the mode in the low byte, and whether the scan owns
// the flag.
constexpr uintptr_t kOwnsFlag = 0x100;

void *scan_thread(void *arg)
{
    const auto a = reinterpret_cast<uintptr_t>(arg);
    run_scan(static_cast<uint8_t>(a & 0xff), (a & kOwnsFlag) != 0);
    return nullptr;
}

void report(const char *what, int err)
{
    errno = err;
    std::perror(what);
}

// Creates and detaches one scan thread; 0, or -1 after the system error.
int spawn(uintptr_t arg)
{
    pthread_t t;
    int err = pthread_create(&t, nullptr, scan_thread, reinterpret_cast<void *>(arg));
    if (err != 0) {
        report("pthread_create failed", err);
        return -1;
    }
    err = pthread_detach(t);
    if (err != 0) {
        report("pthread_detach failed", err);
        return -1;
    }
    return 0;
}

int acs(const char *radio, const char *command) { return run_command({"iwpriv", radio, "acs", command}); }

}  // namespace

void run_scan(uint8_t mode, bool owns_flag)
{
    char bscan[16];
    std::snprintf(bscan, sizeof bscan, "bscan %u", static_cast<unsigned>(mode));
    for (const char *radio : {"default_radio0", "default_radio1"}) {
        acs(radio, "sw 1");
        sleep_seconds(1);
        if (acs(radio, bscan) != 0) {
            acs(radio, "sw 1");
            sleep_seconds(2);
            acs(radio, bscan);
        }
        sleep_seconds(3);
        acs(radio, "sw 0");
    }
    if (owns_flag) clear_scan_flag();
}

int start_plain_scan()
{
    const int64_t now = now_seconds();
    const int64_t last = g_last_plain_start.load();
    if (last != kNever && (now < last || now - last < kPlainScanSpacing)) return 0;
    if (!flag_claim()) return 0;  // one is running
    if (spawn(0 | kOwnsFlag) != 0) {
        clear_scan_flag();
        return -1;
    }
    g_last_plain_start = now;
    return 0;
}

int start_optimising_scan()
{
    if (scan_flag()) return 0;
    return spawn(1);
}

bool scan_flag() { return flag_load() != 0; }

void clear_scan_flag() { flag_store(0); }

void reset_scan_spacing() { g_last_plain_start = kNever; }

}  // namespace hc
