#include "platform/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace platform {

bool unix_address(const char *path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return false;
    }
    const std::size_t n = std::strlen(path);
    if (n >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, path, n);
    return true;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

int unix_connect(const char *path)
{
    sockaddr_un addr;
    if (!unix_address(path, addr)) return -errno;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return -errno;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) return -errno;
    return fd.release();
}

int unix_peer_uid(int fd, uid_t *uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -errno;
    if (len != sizeof cred) return -EPROTO;
    if (uid) *uid = cred.uid;
    return 0;
}

std::size_t write_all(int fd, const void *p, std::size_t n)
{
    const char *b = static_cast<const char *>(p);
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::send(fd, b + done, n - done, MSG_NOSIGNAL);
        // Not a socket (a pipe, a file): plain write; SIGPIPE is the caller's to mask.
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, b + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (w == 0) break;
        done += static_cast<std::size_t>(w);
    }
    return done;
}

long read_until(int fd, void *buf, std::size_t cap, std::size_t want, std::int64_t deadline_ms)
{
    if (fd < 0) return -1;
    if (want > cap) want = cap;
    if (cap > LONG_MAX) cap = LONG_MAX;
    char *b = static_cast<char *>(buf);
    std::size_t got = 0;
    while (got < want) {
        std::int64_t left = deadline_ms - now_ms();
        if (left < 0) left = 0;
        pollfd pfd{fd, POLLIN, 0};
        int pr = ::poll(&pfd, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (pr < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (pr == 0) {
            if (left == 0) break;  // the deadline has passed
            continue;
        }
        ssize_t r = ::read(fd, b + got, cap - got);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        if (r == 0) break;  // peer closed
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

int wait_readable(int fd, std::int64_t deadline_ms)
{
    for (;;) {
        std::int64_t left = deadline_ms - now_ms();
        if (left < 0) left = 0;
        pollfd pfd{fd, POLLIN, 0};
        const int pr = ::poll(&pfd, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (pr > 0) return 1;
        if (pr == 0) {
            if (left == 0) return 0;
            continue;  // woke before the deadline (clock granularity): wait out the rest
        }
        if (errno != EINTR) return -1;
    }
}

std::int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(std::int64_t ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int unix_listen(const char *path, int backlog)
{
    sockaddr_un addr;
    if (!unix_address(path, addr)) return -errno;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return -errno;
    // Only a socket left behind by an earlier server is removed, never a file.
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) return -errno;
    if (::listen(fd.get(), backlog) != 0) return -errno;
    return fd.release();
}

}  // namespace platform
