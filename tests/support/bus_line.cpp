#include "tests/support/bus_line.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>

namespace rt {

int bus_connect(const std::string &sock)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    for (int i = 0; i < 200 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0; ++i) usleep(10000);
    timeval guard{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    return fd;
}

std::string bus_read_all(int fd)
{
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    return n < 0 ? "(no end: " + reply + ")" : reply;
}

bool bus_send(int fd, const std::string &text)
{
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string bus_call(const std::string &sock, const std::string &line)
{
    int fd = bus_connect(sock);
    if (!bus_send(fd, line + "\n")) {
        close(fd);
        return "write failed";
    }
    std::string reply = bus_read_all(fd);
    close(fd);
    return reply;
}

}  // namespace rt
