#include "platform/child_wait.h"

#include "platform/unix_socket.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

bool reap(pid_t pid, int *wstatus)
{
    while (::waitpid(pid, wstatus, 0) < 0)
        if (errno != EINTR) return false;
    return true;
}

// Whether the child has ended, without reaping it.
bool has_ended(pid_t pid)
{
    siginfo_t si{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid;
}

// Kills the child unless it has ended by itself, and reaps it. It is still
// ours (not reaped), so its pid cannot name another process yet.
ChildEnd kill_and_reap(pid_t pid, int *wstatus, ChildEnd why)
{
    if (has_ended(pid)) why = ChildEnd::exited;
    else ::kill(pid, SIGKILL);
    return reap(pid, wstatus) ? why : ChildEnd::error;
}

// -1 with ENOSYS when the kernel (before 5.3) or the C library's headers
// lack process descriptors.
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

struct Waiter {
    pid_t pid;
    int done_fd;  // written once the child has ended
};

// Waits for the end without reaping (WNOWAIT), so that the pid stays the
// child's until the caller reaps it.
void *waiter_main(void *arg)
{
    const auto *w = static_cast<const Waiter *>(arg);
    siginfo_t si;
    while (::waitid(P_PID, static_cast<id_t>(w->pid), &si, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    const char byte = 1;
    while (::write(w->done_fd, &byte, 1) < 0 && errno == EINTR) {
    }
    return nullptr;
}

ChildEnd wait_with_thread(pid_t pid, std::int64_t deadline_ms, int *wstatus)
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return kill_and_reap(pid, wstatus, ChildEnd::error);
    const UniqueFd rd(p[0]), wr(p[1]);
    Waiter w{pid, wr.get()};
    pthread_t th;
    if (pthread_create(&th, nullptr, waiter_main, &w) != 0) return kill_and_reap(pid, wstatus, ChildEnd::error);
    const int ready = wait_readable(rd.get(), deadline_ms);
    // The thread returns once the child has ended: killing it first when
    // the deadline passed (or polling failed) ends the wait. A child that
    // ended before the thread said so was not killed.
    ChildEnd end = ChildEnd::exited;
    if (ready != 1 && !has_ended(pid)) {
        ::kill(pid, SIGKILL);
        end = ready == 0 ? ChildEnd::killed : ChildEnd::error;
    }
    pthread_join(th, nullptr);
    return reap(pid, wstatus) ? end : ChildEnd::error;
}

}  // namespace

ChildEnd wait_child_until(pid_t pid, std::int64_t deadline_ms, int *wstatus, ChildWait how)
{
    if (deadline_ms <= 0) return reap(pid, wstatus) ? ChildEnd::exited : ChildEnd::error;
    if (how == ChildWait::pidfd) {
        const UniqueFd fd(open_pidfd(pid));
        if (fd) {
            // Readable once the child has ended; reaping it then does not block.
            const int ready = wait_readable(fd.get(), deadline_ms);
            if (ready == 1) return reap(pid, wstatus) ? ChildEnd::exited : ChildEnd::error;
            return kill_and_reap(pid, wstatus, ready == 0 ? ChildEnd::killed : ChildEnd::error);
        }
    }
    return wait_with_thread(pid, deadline_ms, wstatus);
}

}  // namespace platform
