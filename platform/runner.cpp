#include "platform/runner.h"

#include "platform/child_wait.h"
#include "platform/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/alloc.h"

extern char **environ;

namespace platform {
namespace {

std::atomic<run_hook> g_hook{nullptr};
std::atomic<void *> g_hook_ctx{nullptr};

int run_hooked(run_hook hook, std::span<const char *const> args, const RunOptions &opt, RunResult &res)
{
    res.status = hook(args, opt, &res, g_hook_ctx.load(std::memory_order_acquire));
    if (!opt.capture) {
        res.output.clear();
    } else if (res.output.size() > opt.max_output) {
        res.output.resize(opt.max_output);
        res.truncated = true;
    }
    if (opt.capture && opt.output_to) {
        // Through the seam, as a real run's output would be.
        opt.output_to->append(res.output);
        res.output.clear();
    }
    return res.status;
}

// Where the captured output goes. A buffer out of memory refuses the rest,
// which is still read, so the child ends.
void keep_output(const RunOptions &opt, RunResult &res, const char *p, std::size_t n)
{
    if (opt.output_to) opt.output_to->append(p, n);
    else res.output.append(p, n);
}
std::size_t output_size(const RunOptions &opt, const RunResult &res)
{
    return opt.output_to ? opt.output_to->size() : res.output.size();
}

// The NULL-terminated, non-const vector posix_spawn wants, owned.
struct ArgVector {
    char **v = nullptr;
    ~ArgVector() { mem_free(v); }
};

bool make_pipe(UniqueFd &rd, UniqueFd &wr)
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    rd.reset(p[0]);
    wr.reset(p[1]);
    return true;
}

int decode_status(int wstatus)
{
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

}  // namespace

int run(std::span<const char *const> args, const RunOptions &opt, RunResult *result)
{
    RunResult local;
    RunResult &res = result ? *result : local;
    res = RunResult{};
    if (args.empty() || args[0] == nullptr) return res.status = -1;
    for (const char *a : args)
        if (a == nullptr) return res.status = -1;
    if (run_hook hook = g_hook.load(std::memory_order_acquire)) return run_hooked(hook, args, opt, res);

    ArgVector argv;
    argv.v = static_cast<char **>(mem_calloc(args.size() + 1, sizeof(char *)));
    if (!argv.v) return res.status = -1;
    for (std::size_t i = 0; i < args.size(); ++i) argv.v[i] = const_cast<char *>(args[i]);

    UniqueFd in_rd, in_wr, out_rd, out_wr;
    const bool feed = !opt.input.empty();
    if (feed && !make_pipe(in_rd, in_wr)) return res.status = -1;
    if (opt.capture && !make_pipe(out_rd, out_wr)) return res.status = -1;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (feed) posix_spawn_file_actions_adddup2(&fa, in_rd.get(), STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (opt.capture) posix_spawn_file_actions_adddup2(&fa, out_wr.get(), STDOUT_FILENO);
    else if (opt.discard_stdout) posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!opt.keep_stderr) posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling and an empty mask even
    // when the caller (a daemon) blocks or catches signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv.v[0], &fa, &attr, argv.v, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    in_rd.reset();
    out_wr.reset();
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno (musl leaves errno alone).
        errno = rc;
        return res.status = -1;
    }

    // Feed standard input and drain standard output together, so neither
    // side can block the other on a full pipe.
    const std::int64_t deadline = opt.timeout_ms > 0 ? now_ms() + opt.timeout_ms : 0;
    std::size_t fed = 0;
    if (feed) ::fcntl(in_wr.get(), F_SETFL, O_NONBLOCK);
    char buf[4096];
    while (in_wr.get() >= 0 || out_rd.get() >= 0) {
        pollfd pfd[2];
        int n = 0;
        if (in_wr.get() >= 0) pfd[n++] = {in_wr.get(), POLLOUT, 0};
        if (out_rd.get() >= 0) pfd[n++] = {out_rd.get(), POLLIN, 0};
        int wait = -1;
        if (deadline) {
            std::int64_t left = deadline - now_ms();
            if (left <= 0) {
                res.timed_out = true;
                break;
            }
            wait = static_cast<int>(left);
        }
        int pr = ::poll(pfd, n, wait);
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (pfd[i].revents == 0) continue;
            if (pfd[i].fd == in_wr.get()) {
                ssize_t w = ::write(in_wr.get(), opt.input.data() + fed, opt.input.size() - fed);
                if (w > 0) fed += static_cast<std::size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == opt.input.size()) in_wr.reset();
            } else {
                ssize_t r = ::read(out_rd.get(), buf, sizeof buf);
                if (r > 0) {
                    const std::size_t have = output_size(opt, res);
                    std::size_t room = opt.max_output > have ? opt.max_output - have : 0;
                    std::size_t keep = static_cast<std::size_t>(r) < room ? static_cast<std::size_t>(r) : room;
                    keep_output(opt, res, buf, keep);
                    if (keep < static_cast<std::size_t>(r)) res.truncated = true;
                } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                    out_rd.reset();
                }
            }
        }
    }
    in_wr.reset();
    out_rd.reset();

    // The child may still run after closing its output: wait for its end,
    // killing it at the deadline (at once when the deadline has passed).
    int wstatus = 0;
    const ChildEnd end = wait_child_until(pid, deadline, &wstatus);
    if (end == ChildEnd::error) return res.status = -1;
    if (end == ChildEnd::killed) res.timed_out = true;
    res.status = decode_status(wstatus);
    if (WIFSIGNALED(wstatus)) res.signal = WTERMSIG(wstatus);
    return res.status;
}

int run(std::initializer_list<const char *> argv, const RunOptions &opt, RunResult *result)
{
    return run(std::span<const char *const>(argv.begin(), argv.size()), opt, result);
}

void set_run_hook(run_hook hook, void *ctx)
{
    g_hook_ctx.store(ctx, std::memory_order_release);
    g_hook.store(hook, std::memory_order_release);
}

int run_shell(const char *command, const RunOptions &opt, RunResult *result)
{
    return run({"/bin/sh", "-c", command}, opt, result);
}

}  // namespace platform
