// Dimming hot path: the cost of one phase change with ten attached LEDs, and
// a run of the real phase thread at the stock period (100 Hz, 200 phases a
// second) that reports the CPU time used, the phase rate and the system calls
// per phase: node writes counted in the writer, waits in the sleeper. The
// same number of empty wake-ups then shows what the machine charges for the
// waking alone.
//
//   glowctl_dimming_bench [--seconds N] [--seek-write] [google benchmark flags]
//
// --seek-write runs the timed part with a seek and a write per LED instead of
// one positioned write, for comparison. strace -f -c counts the same calls
// from outside.
#include "glowctl/brightness.h"
#include "glowctl/led_registry.h"
#include "glowctl/log.h"
#include "glowctl/sys.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

std::atomic<long> g_writes{0};
std::atomic<long> g_calls{0};  // node system calls
std::atomic<long> g_waits{0};  // the phase thread's sleeps

ssize_t counting_writer(int fd, const void *buf, std::size_t len)
{
    g_writes.fetch_add(1, std::memory_order_relaxed);
    g_calls.fetch_add(1, std::memory_order_relaxed);
    return pwrite(fd, buf, len, 0);
}

// The seek-then-write form, for comparison.
ssize_t seek_write_writer(int fd, const void *buf, std::size_t len)
{
    g_writes.fetch_add(1, std::memory_order_relaxed);
    g_calls.fetch_add(2, std::memory_order_relaxed);
    if (lseek(fd, 0, SEEK_SET) < 0) return -1;
    return write(fd, buf, len);
}

void counting_sleeper(const timespec *deadline)
{
    g_waits.fetch_add(1, std::memory_order_relaxed);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline, nullptr) == EINTR) {
    }
}

void quiet(int, const char *) {}

// Ten fake LEDs under a scratch root, registered and attached.
void make_tree(const rt::ScratchDir &root)
{
    glow_set_root(root.c_str());
    glow_set_log_sink(quiet);
    for (const char *name : g_led_names) {
        const std::string dir = std::string("sys/class/leds/") + name;
        root.write(dir + "/brightness", "");
        root.write(dir + "/trigger", "");
        led_register(name);
    }
}

double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_PhaseChangeTenLeds(benchmark::State &state)
{
    // No timer here: brightness_init is not called, so arming does nothing.
    brightness_reset();
    led_attach_all();
    for (auto _ : state) brightness_tick();
    state.SetItemsProcessed(state.iterations() * kLedSlots);
    brightness_reset();
}
BENCHMARK(BM_PhaseChangeTenLeds);

void run_with_timer(int seconds, bool seek_write)
{
    brightness_set_writer(seek_write ? seek_write_writer : counting_writer);
    brightness_set_sleeper(counting_sleeper);
    brightness_init();
    brightness_reset();  // stock durations: level 30, 10 ms period
    led_attach_all();
    sleep(1);  // past the first phases
    g_writes = 0;
    g_calls = 0;
    g_waits = 0;
    const double cpu0 = cpu_seconds();
    sleep(static_cast<unsigned>(seconds));
    const double cpu = cpu_seconds() - cpu0;
    const long writes = g_writes.load();
    const long calls = g_calls.load();
    const long waits = g_waits.load();
    brightness_reset();
    const double phases = static_cast<double>(writes) / kLedSlots;
    printf("timer run (%s): %d s, %d LEDs, %.0f phases (%.1f/s)\n", seek_write ? "seek + write" : "positioned write",
           seconds, kLedSlots, phases, phases / seconds);
    printf("  CPU time: %.2f ms per second (%.2f%% of one core)\n", cpu * 1000.0 / seconds, cpu * 100.0 / seconds);
    if (phases > 0) {
        printf("  node system calls per LED per phase: %.2f\n", static_cast<double>(calls) / (phases * kLedSlots));
        printf("  other system calls per phase (waits): %.2f\n", static_cast<double>(waits) / phases);
        printf("  system calls per phase: %.2f\n", static_cast<double>(calls + waits) / phases);
    }
}

// The machine's floor for the run above: the same 200 absolute-deadline
// wake-ups a second with nothing to do between them.
void run_empty_wakeups(int seconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double cpu0 = cpu_seconds();
    for (int i = 0; i < 200 * seconds; ++i) {
        deadline.tv_nsec += i % 2 ? 707403 : 9292597;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        counting_sleeper(&deadline);
    }
    const double cpu = cpu_seconds() - cpu0;
    printf("  floor, 200 empty wake-ups a second: %.2f ms per second (%.2f%% of one core)\n", cpu * 1000.0 / seconds,
           cpu * 100.0 / seconds);
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = 10;
    bool seek_write = false;
    for (int i = 1; i < argc;) {
        int take = 0;
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = atoi(argv[i + 1]);
            take = 2;
        } else if (strcmp(argv[i], "--seek-write") == 0) {
            seek_write = true;
            take = 1;
        }
        if (!take) {
            ++i;
            continue;
        }
        for (int j = i; j + take <= argc; ++j) argv[j] = argv[j + take];
        argc -= take;
    }
    const rt::ScratchDir root("glowbench");
    if (!root.ok()) {
        perror("mkdtemp");
        return 1;
    }
    make_tree(root);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (seconds > 0) {
        run_with_timer(seconds, seek_write);
        run_empty_wakeups(seconds);
    }
    led_registry_reset();
    return 0;
}
