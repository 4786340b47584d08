// Unix stream sockets for the programs that talk to local agents: an owned
// descriptor, a connect that reports errno, whole writes without SIGPIPE and
// reads bounded by a monotonic deadline. No exceptions; errors are values.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct sockaddr_un;

namespace platform {

// Owns one descriptor; closes it on destruction or reset. Move-only.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
    UniqueFd &operator=(UniqueFd &&o) noexcept
    {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the held descriptor (if any) and holds `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The address of `path`; false (errno EINVAL for an empty or null path,
// ENAMETOOLONG for one longer than sun_path) when there is none.
bool unix_address(const char *path, sockaddr_un &addr);

// Connects a Unix stream socket to `path` (longer than sun_path: fails with
// ENAMETOOLONG). Returns the descriptor (>= 0), or -errno. CLOEXEC.
int unix_connect(const char *path);

// The user of the process at the other end of a connected Unix socket (for
// a client: the process that called listen()), from SO_PEERCRED. 0, or
// -errno.
int unix_peer_uid(int fd, uid_t *uid);

// Writes all n bytes (retrying short writes and EINTR; MSG_NOSIGNAL, no
// SIGPIPE). Returns bytes written (== n on success, fewer on error or peer
// close); callers compare with n.
std::size_t write_all(int fd, const void *p, std::size_t n);

// Waits until `deadline_ms` (CLOCK_MONOTONIC milliseconds, see now_ms) for
// data and reads into buf, at most cap bytes, stopping once `want` bytes have
// arrived (want <= cap), at EOF, or at the deadline. Returns bytes read
// (0 = nothing before the deadline or EOF), or -1 on a read error.
long read_until(int fd, void *buf, std::size_t cap, std::size_t want, std::int64_t deadline_ms);

// Waits until `fd` is readable or `deadline_ms` (see now_ms) passes,
// resuming after signals. 1 readable, 0 deadline passed, -1 error.
int wait_readable(int fd, std::int64_t deadline_ms);

// CLOCK_MONOTONIC in milliseconds.
std::int64_t now_ms();

// Sleeps `ms` milliseconds, resuming after a signal handler ran.
void sleep_ms(std::int64_t ms);

// Server side for development tools and tests: bind and listen on `path`,
// replacing a stale socket file there. The descriptor, or -errno. CLOEXEC.
int unix_listen(const char *path, int backlog);

}  // namespace platform
