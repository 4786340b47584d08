#include "tests/support/small_fs.h"

#include "platform/unix_socket.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rt {

namespace {

bool write_text(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a private mount namespace with the tmpfs on `dir`. "" or why not.
std::string enter(const std::string &dir, std::size_t bytes)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        // Root inside maps to us outside, so the files stay ours.
        if (!write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user namespace";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

}  // namespace

std::optional<std::string> on_small_tmpfs(const std::string &dir, std::size_t bytes,
                                          const std::function<std::string()> &check, std::string *why)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (why) *why = std::strerror(errno);
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t kid = ::fork();
    if (kid < 0) {
        if (why) *why = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (kid == 0) {
        ::close(fds[0]);
        const std::string err = enter(dir, bytes);
        // First byte: 'S' setup failed (the rest says why), 'R' the check's result.
        const std::string msg = err.empty() ? "R" + check() : "S" + err;
        platform::write_all(fds[1], msg.data(), msg.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string msg;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        msg.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(kid, &status, 0) < 0 && errno == EINTR) {
    }
    if (msg.empty()) return "the child died before it reported (status " + std::to_string(status) + ")";
    if (msg[0] == 'S') {
        if (why) *why = msg.substr(1);
        return std::nullopt;
    }
    return msg.substr(1);
}

bool fill_up(const std::string &dir)
{
    const std::string path = dir + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOSPC;
    const std::string block(4096, 'f');
    bool full = false;
    for (int i = 0; i < (1 << 20); ++i) {
        if (platform::write_all(fd, block.data(), block.size()) != block.size()) {
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

}  // namespace rt
