// Waiting for one child of ours with a deadline, without a sleep loop and
// without reaping any other child (a daemon's, a library's).
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

enum class ChildEnd {
    exited,  // ended by itself (an exit or a signal from elsewhere)
    killed,  // still running at the deadline: killed with SIGKILL
    error,   // could not be watched: killed, so that nothing is left behind
};

enum class ChildWait {
    pidfd,   // a process descriptor of the child, polled (Linux 5.3 and later)
    thread,  // a helper thread waiting on this one pid, signalling a pipe
};

// Waits until `pid` (a child of this process, not yet reaped) ends, at most
// until `deadline_ms` (CLOCK_MONOTONIC milliseconds, see now_ms; 0: no
// limit). The child is reaped in every case and its wait status is in
// *wstatus. `pidfd` uses a process descriptor when the kernel offers them,
// else a helper thread; `thread` always the thread (every kernel).
ChildEnd wait_child_until(pid_t pid, std::int64_t deadline_ms, int *wstatus, ChildWait how = ChildWait::pidfd);

}  // namespace platform
