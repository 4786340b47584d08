// hostaddr against the real system resolver, in a private mount and network
// namespace where fixture files lie over /etc/hosts, /etc/resolv.conf and
// /etc/nsswitch.conf and the only name server is on the namespace's loopback.
// Nothing outside the namespace is touched.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

const char kHosts[] =
    "127.0.0.1 localhost\n"
    "::1 localhost\n"
    "192.0.2.10 dual.example\n"
    "2001:db8::10 dual.example\n"
    "198.51.100.7 v4only.example\n"
    "2001:db8::7 v6only.example\n"
    "fd00:ffff:ffff:ffff:ffff:ffff:ffff:ffff long.example\n";
const char kResolv[] = "nameserver 127.0.0.1\n";
const char kNsswitch[] = "hosts: files dns\n";

// The name server on the namespace's loopback: one that answers every query
// with "no such name", or one that never answers. (A port with no server
// is no fixture: glibc's resolver gives up on the ICMP error at once,
// musl's ignores it and waits out its time-out.)
enum class Dns { no_such_name, silent };

struct Outcome {
    int status = -1;
    std::vector<std::string> lines;
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "namespace set-up failed at %s: %s\n", what, std::strerror(errno));
    _exit(120);
}

// The reply to a query: its header and question, no records, "no such
// name". False for what is no query.
bool no_such_name(const unsigned char *q, size_t n, std::string &reply)
{
    size_t end = 12;
    while (end < n && q[end] != 0) end += 1 + q[end];
    end += 1 + 4;  // root label, type, class
    if (n < 12 || end > n || (q[2] & 0x80) != 0) return false;
    reply.assign(reinterpret_cast<const char *>(q), end);
    reply[2] = static_cast<char>(0x80 | (q[2] & 0x79));  // a response, opcode and RD kept
    reply[3] = static_cast<char>(0x80 | 3);              // recursion available, NXDOMAIN
    for (size_t i = 6; i < 12; ++i) reply[i] = 0;        // no answer, authority or extra records
    return true;
}

// Runs in the forked child only: answers on `s` until `tool` ends, then
// ends with its status.
[[noreturn]] void serve_until_exit(int s, pid_t tool)
{
    for (;;) {
        int w = 0;
        if (waitpid(tool, &w, WNOHANG) == tool) _exit(WIFEXITED(w) ? WEXITSTATUS(w) : 121);
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        unsigned char q[512];
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(s, q, sizeof q, 0, reinterpret_cast<sockaddr *>(&from), &len);
        std::string reply;
        if (n > 0 && no_such_name(q, static_cast<size_t>(n), reply))
            sendto(s, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
}

// Runs in the forked child only.
[[noreturn]] void child(const std::string &dir, Dns dns, const std::vector<std::string> &args, int out_fd)
{
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) fail("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
    for (const char *name : {"hosts", "resolv.conf", "nsswitch.conf"}) {
        std::string src = dir + "/" + name, dst = std::string("/etc/") + name;
        if (mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0) fail(name);
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &ifr) != 0) fail("lo flags");
    ifr.ifr_flags |= IFF_UP;
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) fail("lo up");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) fail("bind :53");
    // The silent server is just the bound socket, which stays open across
    // exec in the tool's own process; the other one answers from here.
    if (dns == Dns::no_such_name) {
        pid_t tool = fork();
        if (tool < 0) fail("fork");
        if (tool > 0) serve_until_exit(s, tool);
        close(s);
    }
    dup2(out_fd, STDOUT_FILENO);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(HOSTADDR_BIN));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(HOSTADDR_BIN, argv.data());
    fail("exec");
}

class HostaddrResolve : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount and network namespace";
        ASSERT_TRUE(dir_.ok());
        ASSERT_TRUE(dir_.write("hosts", kHosts));
        ASSERT_TRUE(dir_.write("resolv.conf", kResolv));
        ASSERT_TRUE(dir_.write("nsswitch.conf", kNsswitch));
    }

    Outcome hostaddr(const std::vector<std::string> &args, Dns dns = Dns::no_such_name)
    {
        Outcome o;
        int p[2];
        if (pipe(p) != 0) return o;
        pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            child(dir_.path(), dns, args, p[1]);
        }
        close(p[1]);
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        close(p[0]);
        int w = 0;
        waitpid(pid, &w, 0);
        o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        size_t pos = 0, nl;
        while ((nl = out.find('\n', pos)) != std::string::npos) {
            o.lines.push_back(out.substr(pos, nl - pos));
            pos = nl + 1;
        }
        if (pos < out.size()) o.lines.push_back(out.substr(pos) + "<no newline>");
        return o;
    }

    rt::ScratchDir dir_{"hostaddr_test"};
};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(HostaddrResolve, NamesFromHostsFile)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> addrs;  // sorted; the resolver chooses the order
    } cases[] = {
        {{"dual.example"}, {"192.0.2.10", "2001:db8::10"}},
        {{"-4", "dual.example"}, {"192.0.2.10"}},
        {{"-6", "dual.example"}, {"2001:db8::10"}},
        {{"-6", "-4", "dual.example"}, {"192.0.2.10"}},  // the later filter wins
        {{"-4", "-6", "dual.example"}, {"2001:db8::10"}},
        {{"-t", "5", "v4only.example"}, {"198.51.100.7"}},
        {{"v6only.example"}, {"2001:db8::7"}},
        {{"-x", "v6only.example"}, {"2001:db8::7"}},  // unknown options are ignored
        {{"long.example"}, {"fd00:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}},
    };
    for (const auto &c : cases) {
        Outcome o = hostaddr(c.args);
        EXPECT_EQ(o.status, 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(sorted(o.lines), c.addrs) << ::testing::PrintToString(c.args);
    }
}

TEST_F(HostaddrResolve, ResolverErrorsEndWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"unknown.example"},
        {"-4", "v6only.example"},
        {"-6", "v4only.example"},
    };
    for (const auto &args : cases) {
        Outcome o = hostaddr(args);
        EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(args);
    }
}

TEST_F(HostaddrResolve, SilentNameServerEndsWithOneAfterTheLimit)
{
    Outcome o = hostaddr({"-t", "1", "nowhere.example"}, Dns::silent);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.lines.empty());
    // The hosts file still answers at once with the same server present.
    o = hostaddr({"-t", "1", "-4", "dual.example"}, Dns::silent);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.lines, std::vector<std::string>{"192.0.2.10"});
}

}  // namespace
