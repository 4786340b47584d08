// Host bus backend: each object listens on its own Unix stream socket
// <root>/var/run/ubus-host/<object>.sock and answers one request line per
// connection with one reply line (request.h). The sandbox's ubus client
// forwards "ubus call <object> ..." there. One poll loop serves every
// connection.
#include "platform/bus/host.h"

#include "platform/bus/object.h"
#include "platform/bus/request.h"
#include "platform/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxLine = 65536;
constexpr std::size_t kMaxClients = 64;  // more wait in the listen backlog
std::atomic<int> g_client_timeout_ms{2000};

struct host_bus {
    std::string dir;
    struct entry {
        int fd;
        const bus_object *object;
    };
    std::vector<entry> objects;
};

// One connection: a request line in, one reply line out, all before its
// deadline; a client that stalls delays nobody but itself.
struct client {
    int fd;
    const bus_object *object;
    int64_t deadline_ms;
    std::string in;
    std::string out;  // the reply still to send; empty while reading
    std::size_t sent = 0;
};

bool make_dirs(const std::string &dir)
{
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Sends what the socket takes now; false once the connection is done with
// (all sent, or failed).
bool flush(client &c)
{
    while (c.sent < c.out.size()) {
        ssize_t w = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (w <= 0) return false;
        c.sent += static_cast<std::size_t>(w);
    }
    return false;
}

// Reads what arrived; false once the connection is done with. A complete
// line (or a last line without newline before end of input) is answered.
bool on_readable(client &c)
{
    char buf[4096];
    for (;;) {
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) return false;
        if (n > 0) c.in.append(buf, static_cast<std::size_t>(n));
        std::size_t nl = c.in.find('\n');
        if (nl == std::string::npos) {
            if (c.in.size() > kMaxLine) return false;
            if (n > 0) continue;
            if (c.in.empty()) return false;
        } else {
            c.in.resize(nl);
        }
        c.out = platform::bus::dispatch(*c.object, c.in) + "\n";
        return flush(c);
    }
}

void accept_clients(int listener, const bus_object *object, std::vector<client> &clients, int64_t now)
{
    while (clients.size() < kMaxClients) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        clients.push_back(client{fd, object, now + g_client_timeout_ms.load(), {}, {}, 0});
    }
}

}  // namespace

void bus_host_set_timeout_ms(int ms) { g_client_timeout_ms.store(ms > 0 ? ms : 2000); }

extern "C" {

void *bus_connect(const char *root)
{
    char dir[256];
    const int n = snprintf(dir, sizeof dir, "%s/var/run/ubus-host", root ? root : "");
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof dir) return nullptr;
    if (!make_dirs(dir)) return nullptr;
    host_bus *bus = new host_bus;
    bus->dir = dir;
    return bus;
}

int bus_add(void *b, const bus_object *object)
{
    host_bus *bus = static_cast<host_bus *>(b);
    const std::string path = bus->dir + "/" + object->name + ".sock";
    // A socket left by an earlier run is replaced.
    platform::UniqueFd fd(platform::unix_listen(path.c_str(), SOMAXCONN));
    // Non-blocking: the loop accepts until none is left waiting.
    if (!fd || fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) return -1;
    bus->objects.push_back({fd.release(), object});
    return 0;
}

void bus_run(void *b)
{
    host_bus *bus = static_cast<host_bus *>(b);
    const std::size_t n_objects = bus->objects.size();
    std::vector<client> clients;
    std::vector<pollfd> fds;
    for (;;) {
        // Listeners first, then one entry per client in the same order.
        fds.clear();
        const short listen_events = clients.size() < kMaxClients ? POLLIN : 0;
        for (const host_bus::entry &e : bus->objects) fds.push_back({e.fd, listen_events, 0});
        int64_t next = -1;
        for (const client &c : clients) {
            fds.push_back({c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
            if (next < 0 || c.deadline_ms < next) next = c.deadline_ms;
        }
        int timeout = -1;
        if (next >= 0) {
            const int64_t wait = next - platform::now_ms();
            timeout = wait <= 0 ? 0 : wait > 60000 ? 60000 : static_cast<int>(wait);
        }
        int r = poll(fds.data(), fds.size(), timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const int64_t now = platform::now_ms();
        std::size_t keep = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            client &c = clients[i];
            const short ev = fds[n_objects + i].revents;
            bool open = true;
            if (ev & (POLLIN | POLLHUP | POLLERR)) open = c.out.empty() ? on_readable(c) : false;
            else if (ev & POLLOUT) open = flush(c);
            if (open && now >= c.deadline_ms) open = false;
            if (!open) {
                close(c.fd);
                continue;
            }
            if (keep != i) clients[keep] = std::move(c);
            ++keep;
        }
        clients.resize(keep);
        for (std::size_t i = 0; i < n_objects; ++i)
            if (fds[i].revents & POLLIN) accept_clients(fds[i].fd, bus->objects[i].object, clients, now);
    }
}

void bus_free(void *b)
{
    host_bus *bus = static_cast<host_bus *>(b);
    if (!bus) return;
    for (const host_bus::entry &e : bus->objects) close(e.fd);
    delete bus;
}

}  // extern "C"
