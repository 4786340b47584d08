// One way to run external programs for every deliverable.
//
// run() spawns with an argument vector (posix_spawnp, no shell): use it for
// every command that carries a value from outside (ONT, script, cloud agent,
// UCI). run_shell() exists only for fixed command texts written in the code.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/buffer.h"

namespace platform {

struct RunOptions {
    std::string_view input;          // written to the child's standard input, then closed
    bool capture = false;            // collect standard output into RunResult::output
    std::size_t max_output = 65536;  // bytes kept; the rest is read and dropped
    int timeout_ms = 0;              // 0: wait as long as it takes; else SIGKILL after it
    bool keep_stderr = false;        // false: the child's standard error goes to /dev/null
    bool discard_stdout = true;      // when not capturing: standard output to /dev/null
    // When capturing: the output is appended here instead of to
    // RunResult::output, through the kit's allocation seam. Running out of
    // memory there never throws: the rest of the output is read and dropped
    // and output_to->ok() turns false, whatever the command's status.
    Buffer *output_to = nullptr;
};

struct RunResult {
    int status = -1;  // exit code 0..255; -1 spawn failure; 128+N killed by signal N
    int signal = 0;   // the signal that ended the child, else 0
    bool timed_out = false;
    bool truncated = false;  // output exceeded max_output
    std::string output;
};

// argv[0] is searched on PATH when it holds no '/'. Returns result.status
// (-1 also when the argument vector cannot be allocated).
int run(std::span<const char *const> argv, const RunOptions &opt = {}, RunResult *result = nullptr);
int run(std::initializer_list<const char *> argv, const RunOptions &opt = {}, RunResult *result = nullptr);

// Runs a fixed command text with /bin/sh -c. Never build `command` from
// outside values. Returns the exit code as run() does.
int run_shell(const char *command, const RunOptions &opt = {}, RunResult *result = nullptr);

// The one test seam for every command of every deliverable: while a hook is
// set, run() and run_shell() (as {"/bin/sh", "-c", command}) start nothing
// and ask the hook instead. It fills *result (never null) and returns the
// status; run() then keeps the output only when capturing and cuts it to
// opt.max_output as a real run would. Null removes the hook. Process-wide:
// tests set it in a fixture, before any thread of the code under test runs.
using run_hook = int (*)(std::span<const char *const> argv, const RunOptions &opt, RunResult *result, void *ctx);
void set_run_hook(run_hook hook, void *ctx);

}  // namespace platform
