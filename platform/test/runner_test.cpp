#include "platform/runner.h"

#include <gtest/gtest.h>
#include <cerrno>

#include <unistd.h>
#include <string>
#include <vector>

#include "tests/support/failing_allocator.h"
#include "tests/support/scratch_dir.h"

using platform::run;
using platform::run_shell;
using platform::RunOptions;
using platform::RunResult;

TEST(Runner, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    const rt::ScratchDir dir("runner");
    ASSERT_TRUE(dir.ok());
    const std::string marker = dir.file("pwned");
    const std::string hostile = "$(touch " + marker + ") `touch " + marker + "`; ' \" \\ \n end";
    RunOptions opt;
    opt.capture = true;
    RunResult res;
    EXPECT_EQ(run({"printf", "%s", hostile.c_str()}, opt, &res), 0);
    EXPECT_EQ(res.output, hostile);
    EXPECT_FALSE(dir.exists("pwned")) << "something ran through a shell";
}

TEST(Runner, LongArgumentVectorsArriveWhole)
{
    std::vector<std::string> words;
    std::vector<const char *> argv{"printf", "%s,"};
    for (int i = 0; i < 300; ++i) words.push_back(std::to_string(i));
    for (const auto &w : words) argv.push_back(w.c_str());
    RunOptions opt;
    opt.capture = true;
    RunResult res;
    EXPECT_EQ(run(argv, opt, &res), 0);
    EXPECT_EQ(res.output.size(), 1090u);  // "0," .. "299,"
    EXPECT_EQ(res.output.substr(res.output.size() - 4), "299,");
}

TEST(Runner, FeedsStandardInputAndCapturesOutput)
{
    RunOptions opt;
    opt.capture = true;
    opt.input = "user:secret\n";
    RunResult res;
    EXPECT_EQ(run({"cat"}, opt, &res), 0);
    EXPECT_EQ(res.output, "user:secret\n");
}

TEST(Runner, LargeInputAndOutputDoNotDeadlock)
{
    std::string big(1 << 20, 'x');
    RunOptions opt;
    opt.capture = true;
    opt.input = big;
    opt.max_output = 1000;
    RunResult res;
    EXPECT_EQ(run({"cat"}, opt, &res), 0);
    EXPECT_EQ(res.output.size(), 1000u);
    EXPECT_TRUE(res.truncated);
}

TEST(Runner, ReportsExitCodesSignalsAndSpawnFailure)
{
    struct Case {
        const char *cmd;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
    };
    for (const auto &c : cases) EXPECT_EQ(run_shell(c.cmd), c.status) << c.cmd;
    RunResult res;
    run_shell("kill -TERM $$", {}, &res);
    EXPECT_EQ(res.signal, 15);
    run_shell("exit 143", {}, &res);  // looks like a signal, is not one
    EXPECT_EQ(res.signal, 0);
    // Callers report a failed start with strerror(errno).
    for (const char *prog : {"/nonexistent/program", "no-such-program-anywhere-xyz"}) {
        errno = 0;
        EXPECT_EQ(run({prog}), -1) << prog;
        EXPECT_EQ(errno, ENOENT) << prog;
    }
}

TEST(Runner, TimeOutKillsTheChild)
{
    RunOptions opt;
    opt.timeout_ms = 200;
    RunResult res;
    run({"sleep", "5"}, opt, &res);
    EXPECT_TRUE(res.timed_out);
    EXPECT_EQ(res.status, 128 + 9);

    opt.capture = true;  // also when the output pipe stays open
    run_shell("echo started; sleep 5", opt, &res);
    EXPECT_TRUE(res.timed_out);
    EXPECT_EQ(res.output, "started\n");
}

namespace {

struct Seen {
    std::vector<std::vector<std::string>> argv;
    std::vector<std::string> input;
};

int answer_hook(std::span<const char *const> argv, const RunOptions &opt, RunResult *res, void *ctx)
{
    auto *seen = static_cast<Seen *>(ctx);
    seen->argv.emplace_back(argv.begin(), argv.end());
    seen->input.emplace_back(opt.input);
    res->output = "0123456789";
    return 7;
}

}  // namespace

TEST(RunHook, AnswersInsteadOfStartingAnything)
{
    const rt::ScratchDir dir("runner");
    ASSERT_TRUE(dir.ok());
    const std::string marker = dir.file("ran");
    Seen seen;
    platform::set_run_hook(answer_hook, &seen);

    RunOptions opt;
    opt.capture = true;
    opt.max_output = 4;
    opt.input = "in";
    RunResult res;
    EXPECT_EQ(run({"touch", marker.c_str()}, opt, &res), 7);
    EXPECT_EQ(res.status, 7);
    EXPECT_EQ(res.output, "0123") << "cut to max_output as a real run";
    EXPECT_TRUE(res.truncated);
    const std::string shell = "touch " + marker;
    EXPECT_EQ(run_shell(shell.c_str(), {}, &res), 7);
    EXPECT_EQ(res.output, "") << "nothing kept without capture";
    EXPECT_EQ(run({"x", nullptr, "y"}), -1) << "a broken vector never reaches the hook";

    platform::set_run_hook(nullptr, nullptr);
    EXPECT_FALSE(dir.exists("ran")) << "a command ran past the hook";
    ASSERT_EQ(seen.argv.size(), 2u);
    EXPECT_EQ(seen.argv[0], (std::vector<std::string>{"touch", marker}));
    EXPECT_EQ(seen.input[0], "in");
    EXPECT_EQ(seen.argv[1], (std::vector<std::string>{"/bin/sh", "-c", shell}));

    EXPECT_EQ(run({"true"}), 0) << "null removes the hook";
}

// Output captured into a no-throw buffer: whole when memory suffices; when a
// growth fails the rest is read and dropped (the child still ends and its
// status comes back) and the buffer says so. The argument vector comes from
// the same seam: without it nothing starts.
TEST(Runner, CaptureIntoABufferSurvivesRunningOutOfMemory)
{
    const std::string big(100000, 'y');
    RunOptions opt;
    opt.capture = true;
    opt.input = big;
    opt.max_output = big.size();
    platform::Buffer out;
    opt.output_to = &out;
    RunResult res;
    EXPECT_EQ(run({"cat"}, opt, &res), 0);
    EXPECT_TRUE(out.ok());
    EXPECT_TRUE(out.view() == big) << out.size() << " bytes";
    EXPECT_TRUE(res.output.empty());

    rt::FailingAllocator alloc;
    alloc.fail_after(3);  // the vector and two growths
    platform::Buffer cut;
    opt.output_to = &cut;
    EXPECT_EQ(run({"sh", "-c", "cat; exit 3"}, opt, &res), 3);
    EXPECT_FALSE(cut.ok());
    EXPECT_LT(cut.size(), big.size());
    EXPECT_TRUE(cut.view() == big.substr(0, cut.size())) << "what was kept is the output's start";

    alloc.fail_only(0);
    EXPECT_EQ(run({"true"}, opt, &res), -1) << "no argument vector, nothing started";
}
