// The runner's cost of one short command: with a time limit (the child is
// awaited with its deadline) and without (a plain blocking wait), for a child
// that keeps its output open until it ends and for one that closes it first
// and then lingers briefly, where only the wait for its end is left.
//
//   runner_wait_bench [google benchmark flags]
#include "platform/runner.h"

#include <benchmark/benchmark.h>

namespace {

void run_one(benchmark::State &state, const char *command, int timeout_ms, bool capture)
{
    platform::RunOptions opt;
    opt.timeout_ms = timeout_ms;
    opt.capture = capture;
    platform::RunResult res;
    for (auto _ : state) {
        platform::run({"/bin/sh", "-c", command}, opt, &res);
        if (res.status != 0) state.SkipWithError("the command failed");
    }
}

// "exec >&-" closes the output, so the wait for the end is all that is left.
void BM_Exit(benchmark::State &s) { run_one(s, "exit 0", 0, false); }
void BM_ExitLimited(benchmark::State &s) { run_one(s, "exit 0", 5000, false); }
void BM_CapturedLimited(benchmark::State &s) { run_one(s, "echo x", 5000, true); }
void BM_ClosedOutputLimited(benchmark::State &s) { run_one(s, "exec >&-; :", 5000, true); }

}  // namespace

BENCHMARK(BM_Exit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitLimited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapturedLimited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedOutputLimited)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
