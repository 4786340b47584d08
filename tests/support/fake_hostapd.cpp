#include "tests/support/fake_hostapd.h"

#include "platform/unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>

namespace rt {

FakeHostapd::FakeHostapd(std::string path, Answer answer) : path_(std::move(path)), answer_(std::move(answer))
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

FakeHostapd::~FakeHostapd()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

void FakeHostapd::serve()
{
    while (!stop_) {
        // Short waits, so that the destructor is never kept long.
        if (platform::wait_readable(fd_, platform::now_ms() + 20) != 1) continue;
        char buf[4096];
        sockaddr_un from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0) continue;
        const std::string request(buf, static_cast<std::size_t>(n));
        {
            std::lock_guard<std::mutex> lock(mu_);
            requests_.push_back(request);
            clients_.push_back(len > sizeof(sa_family_t) ? from.sun_path : "");
        }
        for (const std::string &d : answer_(request))
            ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&from), len);
    }
}

std::vector<std::string> FakeHostapd::requests() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::vector<std::string> FakeHostapd::clients() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return clients_;
}

}  // namespace rt
