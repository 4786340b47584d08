#include "uplinkd/port/device_api.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fixed_text.h"
#include "uplinkd/agent/report.h"
#include "uplinkd/log/agent_log.h"

namespace {

// The receive thread's table: a socket per watched port that exists.
struct lldp_rx_port {
    int sock;
    int ifindex;
};
struct lldp_rx_mgr {
    int initialised;
    char ifname[LLDP_DEV_MAX_PORTS][32];
    int count;
    lldp_rx_port port[LLDP_DEV_MAX_PORTS];
};
lldp_rx_mgr g_rxm = {0, {}, 0, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};

// The list and its counters; the receive thread compares `generation` with
// the one it built its table from.
enum : int { kReceived, kSent, kDropped, kMalformed, kCounters };
// Zero until the first lldp_dev_set_ports (the defaults then), so that
// none of it takes room in the image.
struct Watched {
    bool set;
    port_list ports;
    uint64_t count[PORT_CONFIG_MAX][kCounters];
    unsigned generation;
};
std::mutex g_watched_lock;
Watched g_watched;

const port_list &watched() { return g_watched.set ? g_watched.ports : PORT_CONFIG_DEFAULTS; }
unsigned g_rx_generation = 0;  // receive thread only
// Per slot of the receive table: whether the port existed at the last look
// (-1: not looked yet), so that a missing port is logged once.
int8_t g_present[LLDP_DEV_MAX_PORTS];

void count(const char *port, int what)
{
    if (!port) return;
    std::lock_guard<std::mutex> hold(g_watched_lock);
    const port_list &ports = watched();
    for (int i = 0; i < ports.count; ++i)
        if (std::strcmp(ports.name[i], port) == 0) ++g_watched.count[i][what];
}

// The port's interface exists and, when it does, whether its link is up.
bool link_state(const char *name, bool *up)
{
    *up = false;
    if (if_nametoindex(name) == 0) return false;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return true;
    ifreq req{};
    platform::fixed_copy(req.ifr_name, name);
    if (ioctl(s, SIOCGIFFLAGS, &req) == 0) *up = (req.ifr_flags & IFF_RUNNING) != 0;
    close(s);
    return true;
}

constexpr size_t kEthHeaderLen = 14;

void rx_reset()
{
    for (auto &p : g_rxm.port) {
        if (p.sock >= 0) close(p.sock);
        p.sock = -1;
        p.ifindex = -1;
    }
    g_rxm.initialised = 0;
    std::memset(g_rxm.ifname, 0, sizeof(g_rxm.ifname));
    g_rxm.count = 0;
}

sockaddr_ll link_addr(int ifindex)
{
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(LLDP_DEV_ETHERTYPE);
    a.sll_ifindex = ifindex;
    return a;
}

int open_rx_socket(int ifindex)
{
    // Protocol 0 until bind: a socket made with the LLDP type takes that
    // type's frames from every interface until it is bound, and one of
    // another port would then be delivered twice.
    const int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // Every reply the agent sends would otherwise come straight back into
    // this socket, taking buffer space from the ONT's frames and costing the
    // receive loop a pause each. The source-MAC check below stays for
    // kernels without the option and for frames reflected from outside.
    const int one = 1;
    setsockopt(s, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof(one));
    const sockaddr_ll a = link_addr(ifindex);
    if (bind(s, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Interfaces come and go (a port re-created by netifd gets a new index), so
// every call checks each socket against the current index.
void refresh_sockets()
{
    for (int i = 0; i < g_rxm.count; ++i) {
        lldp_rx_port &p = g_rxm.port[i];
        if (p.sock >= 0) {
            const int idx = static_cast<int>(if_nametoindex(g_rxm.ifname[i]));
            if (idx > 0 && idx == p.ifindex) continue;
            close(p.sock);
            p.sock = -1;
            p.ifindex = -1;
        }
        if (g_rxm.ifname[i][0] == '\0') continue;
        const int idx = static_cast<int>(if_nametoindex(g_rxm.ifname[i]));
        if (idx <= 0) {
            if (g_present[i] != 0) agent_log(LOG_WARNING, "port %s missing: watched for", g_rxm.ifname[i]);
            g_present[i] = 0;
            continue;
        }
        if (g_present[i] == 0) agent_log(LOG_NOTICE, "port %s appeared: watched", g_rxm.ifname[i]);
        g_present[i] = 1;
        const int s = open_rx_socket(idx);
        if (s < 0) continue;
        p.sock = s;
        p.ifindex = idx;
    }
}

}  // namespace

uint64_t lldp_dev_now_ms()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int lldp_dev_get_if_hwaddr(const char *name, uint8_t mac[6])
{
    if (!name || !name[0] || !mac) return -1;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    ifreq req{};
    platform::fixed_copy(req.ifr_name, name);
    const int rc = ioctl(s, SIOCGIFHWADDR, &req);
    close(s);
    if (rc != 0) return -1;
    std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return 0;
}

int lldp_dev_get_caps(const char *name, lldp_dev_caps *caps)
{
    if (!name || !name[0] || !caps) return -1;
    const int idx = static_cast<int>(if_nametoindex(name));
    if (idx <= 0) return -1;
    uint8_t mac[6];
    if (lldp_dev_get_if_hwaddr(name, mac) != 0) return -1;

    lldp_dev_caps_fill(caps, name, mac, static_cast<uint32_t>(idx));
    return 0;
}

int lldp_dev_rx_init()
{
    rx_reset();
    g_rxm.initialised = 1;
    {
        std::lock_guard<std::mutex> hold(g_watched_lock);
        g_rx_generation = g_watched.generation;
        const port_list &ports = watched();
        for (int i = 0; i < ports.count && g_rxm.count < LLDP_DEV_MAX_PORTS; ++i) {
            if (!ports.name[i][0]) continue;
            platform::fixed_copy(g_rxm.ifname[g_rxm.count], ports.name[i]);
            g_present[g_rxm.count] = -1;
            ++g_rxm.count;
        }
    }
    // Open now: from here on the kernel keeps what the ports receive, even
    // before the first lldp_dev_rx_get.
    refresh_sockets();
    return g_rxm.count > 0 ? 0 : -1;
}

void lldp_dev_set_ports(const port_list &ports)
{
    std::lock_guard<std::mutex> hold(g_watched_lock);
    Watched next{};
    next.set = true;
    next.ports = ports;
    const port_list &was = watched();
    for (int i = 0; i < ports.count; ++i)
        for (int j = 0; j < was.count; ++j)
            if (std::strcmp(ports.name[i], was.name[j]) == 0)
                std::memcpy(next.count[i], g_watched.count[j], sizeof next.count[i]);
    next.generation = g_watched.generation + 1;
    g_watched = next;
}

void lldp_dev_count(const char *port, int what) { count(port, what == LLDP_DEV_MALFORMED ? kMalformed : kDropped); }

void lldp_dev_ports_report(report_ports &out)
{
    {
        std::lock_guard<std::mutex> hold(g_watched_lock);
        const port_list &ports = watched();
        out.count = ports.count;
        for (int i = 0; i < out.count; ++i) {
            report_port &p = out.port[i];
            platform::fixed_copy(p.name, ports.name[i]);
            p.received = g_watched.count[i][kReceived];
            p.sent = g_watched.count[i][kSent];
            p.dropped = g_watched.count[i][kDropped];
            p.malformed = g_watched.count[i][kMalformed];
        }
    }
    for (int i = 0; i < out.count; ++i) out.port[i].exists = link_state(out.port[i].name, &out.port[i].link_up);
}

void lldp_dev_rx_deinit() { rx_reset(); }

int lldp_dev_rx_get(uint8_t *buf, size_t size, uint16_t *len, char *name, size_t name_size, int timeout_ms)
{
    if (!buf || !len || !name || size == 0 || name_size == 0) return -1;
    bool renewed;
    {
        std::lock_guard<std::mutex> hold(g_watched_lock);
        renewed = g_watched.generation != g_rx_generation;
    }
    if ((!g_rxm.initialised || renewed) && lldp_dev_rx_init() != 0) return -1;
    if (g_rxm.count <= 0) return 1;

    refresh_sockets();

    pollfd fds[LLDP_DEV_MAX_PORTS];
    nfds_t nfds = 0;
    for (int i = 0; i < g_rxm.count; ++i) {
        if (g_rxm.port[i].sock < 0) continue;
        fds[nfds].fd = g_rxm.port[i].sock;
        fds[nfds].events = POLLIN;
        fds[nfds].revents = 0;
        ++nfds;
    }
    if (nfds == 0) return 1;

    const int rc = poll(fds, nfds, timeout_ms);
    if (rc == 0) return 1;
    if (rc < 0) return errno == EINTR ? 1 : -1;

    for (nfds_t i = 0; i < nfds; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        sockaddr_ll from{};
        socklen_t from_len = sizeof(from);
        const ssize_t n = recvfrom(fds[i].fd, buf, size, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
        if (n <= 0) continue;
        const auto flen = static_cast<uint16_t>(n);

        char port[IF_NAMESIZE] = {};
        if (from.sll_ifindex <= 0 || !if_indextoname(static_cast<unsigned>(from.sll_ifindex), port))
            platform::fixed_copy(port, "unknown");

        // The kernel hands our own transmissions back to the port's socket.
        uint8_t own[6];
        if (flen >= kEthHeaderLen && lldp_dev_get_if_hwaddr(port, own) == 0 && std::memcmp(buf + 6, own, 6) == 0)
            continue;

        platform::fixed_copy(name, name_size, port);
        *len = flen;
        count(port, kReceived);
        return 0;
    }
    return 1;
}

int lldp_dev_tx_send(const char *name, const uint8_t *data, size_t len)
{
    if (!name || !name[0] || !data || len == 0) return -1;
    const int idx = static_cast<int>(if_nametoindex(name));
    if (idx <= 0) return -1;
    const int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(LLDP_DEV_ETHERTYPE));
    if (s < 0) return -1;
    const sockaddr_ll a = link_addr(idx);
    const ssize_t n = sendto(s, data, len, 0, reinterpret_cast<const sockaddr *>(&a), sizeof(a));
    close(s);
    if (n != static_cast<ssize_t>(len)) return -1;
    count(name, kSent);
    return 0;
}

int lldp_dev_tx_send_all(const uint8_t *data, size_t len)
{
    if (!data || len == 0) return -1;
    int tried = 0;
    int failed = 0;
    port_list ports;
    {
        std::lock_guard<std::mutex> hold(g_watched_lock);
        ports = watched();
    }
    for (int i = 0; i < ports.count; ++i) {
        const char *n = ports.name[i];
        if (if_nametoindex(n) == 0) continue;
        ++tried;
        if (lldp_dev_tx_send(n, data, len) != 0) ++failed;
    }
    return tried > 0 && failed == 0 ? 0 : -1;
}
