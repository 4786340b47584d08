#include "platform/child_wait.h"
#include "platform/runner.h"
#include "platform/unix_socket.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using platform::ChildEnd;
using platform::ChildWait;

namespace {

// A child that exits with `code` after `ms`, or never (code < 0).
pid_t child(int code, int ms)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (code < 0)
            for (;;) ::pause();
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        ::_exit(code);
    }
    return pid;
}

}  // namespace

TEST(ChildWait, EndsByItselfOrIsKilledAtTheDeadline)
{
    const struct {
        const char *what;
        int code, ms;
        int deadline_in;  // ms from now; 0: no limit; negative: already passed
        ChildEnd end;
        bool ended_before;  // the child has ended (not reaped) before the wait starts
    } cases[] = {
        {"exits before the deadline", 3, 50, 5000, ChildEnd::exited, false},
        {"exits, no limit", 4, 50, 0, ChildEnd::exited, false},
        {"runs past the deadline", -1, 0, 100, ChildEnd::killed, false},
        {"deadline already passed", -1, 0, -1, ChildEnd::killed, false},
        {"ended, deadline already passed", 5, 0, -1, ChildEnd::exited, true},
    };
    for (ChildWait how : {ChildWait::pidfd, ChildWait::thread}) {
        for (const auto &c : cases) {
            const std::string label = std::string(c.what) + (how == ChildWait::pidfd ? " (pidfd)" : " (thread)");
            // Another child of ours, already ended: no wait of ours may take it.
            const pid_t other = child(9, 0);
            const pid_t pid = child(c.code, c.ms);
            ASSERT_GT(pid, 0);
            if (c.ended_before) {
                siginfo_t si{};
                ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT), 0) << label;
            }
            const std::int64_t deadline = c.deadline_in == 0 ? 0 : platform::now_ms() + c.deadline_in;
            int wstatus = -1;
            EXPECT_EQ(platform::wait_child_until(pid, deadline, &wstatus, how), c.end) << label;
            if (c.end == ChildEnd::exited) {
                ASSERT_TRUE(WIFEXITED(wstatus)) << label;
                EXPECT_EQ(WEXITSTATUS(wstatus), c.code) << label;
            } else {
                ASSERT_TRUE(WIFSIGNALED(wstatus)) << label;
                EXPECT_EQ(WTERMSIG(wstatus), SIGKILL) << label;
            }
            EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << label << ": reaped";
            int other_status = 0;
            EXPECT_EQ(::waitpid(other, &other_status, 0), other) << label << ": the other child is left alone";
            EXPECT_EQ(WEXITSTATUS(other_status), 9) << label;
        }
    }
}

// A child that closes its output and goes on: its exit status still counts,
// and the time limit still holds.
TEST(ChildWait, RunnerWaitsForAChildThatClosedItsOutput)
{
    platform::RunOptions opt;
    opt.capture = true;
    opt.timeout_ms = 5000;
    platform::RunResult res;
    EXPECT_EQ(platform::run_shell("echo out; exec >&-; sleep 0.1; exit 4", opt, &res), 4);
    EXPECT_FALSE(res.timed_out);
    EXPECT_EQ(res.output, "out\n");

    opt.timeout_ms = 200;
    EXPECT_EQ(platform::run_shell("exec >&-; sleep 5", opt, &res), 128 + SIGKILL);
    EXPECT_TRUE(res.timed_out);
    EXPECT_EQ(res.signal, SIGKILL);
}
