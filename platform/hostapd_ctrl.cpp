#include "platform/hostapd_ctrl.h"

#include "platform/unix_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Replies of hostapd fit its own 4096-byte buffer, as hostapd_cli's do.
constexpr std::size_t kReplyMax = 4096;

std::atomic<unsigned> g_counter{0};

// The client's own socket file, removed when the request is over.
class BoundPath {
public:
    BoundPath() = default;
    BoundPath(const BoundPath &) = delete;
    BoundPath &operator=(const BoundPath &) = delete;
    ~BoundPath()
    {
        if (addr_.sun_path[0]) ::unlink(addr_.sun_path);
    }

    // Binds `fd` to <dir>/hostapd_ctrl_<pid>-<n>. A socket file of that name
    // is what a process of the same pid left behind when it was killed:
    // it is replaced. Anything else there (a file, a link) is left alone
    // and the next name tried.
    bool bind(int fd, const char *dir)
    {
        for (int tries = 0; tries < 4; ++tries) {
            char path[sizeof addr_.sun_path];
            const unsigned n = g_counter.fetch_add(1, std::memory_order_relaxed) + 1;
            std::snprintf(path, sizeof path, "%s/hostapd_ctrl_%d-%u", dir, static_cast<int>(::getpid()), n);
            sockaddr_un a;
            if (!unix_address(path, a)) return false;
            if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
                addr_ = a;
                return true;
            }
            if (errno != EADDRINUSE) return false;
            struct stat st;
            if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(path) == 0 &&
                ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
                addr_ = a;
                return true;
            }
        }
        return false;
    }

private:
    sockaddr_un addr_{};
};

bool no_listener(int err) { return err == ENOENT || err == ECONNREFUSED || err == ENOTDIR; }

}  // namespace

CtrlReply hostapd_request(const char *ctrl_path, std::string_view request, int timeout_ms, std::string *reply,
                          const char *client_dir)
{
    if (reply) reply->clear();
    if (!ctrl_path || !client_dir) return CtrlReply::failed;
    const std::int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);

    // Nothing to ask: no file is made for a socket that is not there.
    struct stat st;
    if (::stat(ctrl_path, &st) != 0) return no_listener(errno) ? CtrlReply::no_socket : CtrlReply::failed;
    if (!S_ISSOCK(st.st_mode)) return CtrlReply::no_socket;
    sockaddr_un dest;
    if (!unix_address(ctrl_path, dest)) return CtrlReply::failed;

    const UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return CtrlReply::failed;
    BoundPath local;
    if (!local.bind(fd.get(), client_dir)) return CtrlReply::failed;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&dest), sizeof dest) != 0)
        return no_listener(errno) ? CtrlReply::no_socket : CtrlReply::failed;
    for (;;) {
        if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
            break;
        if (errno == EINTR) continue;
        return no_listener(errno) ? CtrlReply::no_socket : CtrlReply::failed;
    }

    char buf[kReplyMax];
    for (;;) {
        if (wait_readable(fd.get(), deadline) != 1) return CtrlReply::failed;
        const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return CtrlReply::failed;
        }
        if (n > 0 && buf[0] == '<') continue;  // an event, not our reply
        if (reply) reply->assign(buf, ::strnlen(buf, static_cast<std::size_t>(n)));
        return CtrlReply::ok;
    }
}

}  // namespace platform
