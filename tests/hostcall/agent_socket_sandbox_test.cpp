// Who may receive the agent's requests: /tmp is writable by every user, so
// while the agent is away anyone can bind /tmp/mqtt_ext_if.sock. Inside the
// sandboxed router a listener runs under a chosen uid and a client under
// another; the client sends a WAN record with its password, connects as the
// agent does and sends a text as SendSocket does. Only a listener running as
// root or as the client's own user may receive anything.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostcall/core/agent_client.h"
#include "hostcall/include/hostcall.h"
#include "platform/fixed_text.h"
#include "platform/unix_socket.h"
#include "tests/sandbox/sandbox.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemonUser = 1;
const char kSocket[] = "/tmp/mqtt_ext_if.sock";

bool become(uid_t uid)
{
    if (uid == 0) return true;
    return ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Listens on the agent's path as `uid` for two seconds, answering nothing;
// writes the number of bytes it received to `report`. Exits 0.
[[noreturn]] void listener(uid_t uid, int ready, int report)
{
    if (!become(uid)) _exit(2);
    platform::UniqueFd l(platform::unix_listen(kSocket, 8));
    // Open to every user, so that only the credential check can refuse.
    if (!l || ::chmod(kSocket, 0777) != 0) _exit(3);
    const char one = 1;
    if (::write(ready, &one, 1) != 1) _exit(4);
    long received = 0;
    const std::int64_t deadline = platform::now_ms() + 2000;
    for (std::int64_t left; (left = deadline - platform::now_ms()) > 0;) {
        pollfd p{l.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        platform::UniqueFd c(::accept(l.get(), nullptr, nullptr));
        if (!c) continue;
        char buf[1024];
        const long n = platform::read_until(c.get(), buf, sizeof buf, sizeof buf, platform::now_ms() + 200);
        if (n > 0) received += n;
    }
    if (::write(report, &received, sizeof received) != sizeof received) _exit(5);
    _exit(0);
}

// The client's three ways of reaching the agent, as `uid`. Exit status:
// bit 0 the WAN record went out, bit 1 the agent's connect succeeded, bit 2
// SendSocket read a reply (never: the listener answers nothing) or failed to.
[[noreturn]] void client(uid_t uid)
{
    if (!become(uid)) _exit(64);
    platform_wan_cfg rec{};
    platform::fixed_copy(rec.wan_type, "pppoe");
    platform::fixed_copy(rec.ppp_user, "subscriber");
    platform::fixed_copy(rec.ppp_pwd, "the-secret");
    int rc = 0;
    if (hc::agent::send_wan_cfg(rec) == hc::agent::kOk) rc |= 1;
    const int fd = mqtt_ext_client_init();
    if (fd >= 0) {
        rc |= 2;
        ::close(fd);
    } else if (fd != -2) {
        rc |= 32;  // not the failed connect's value
    }
    char reply[1024] = "untouched";
    SendSocket("{\"password\":\"the-secret\"}", reply, kSocket);
    if (reply[0] != '\0') rc |= 4;
    _exit(rc);
}

class AgentSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        RT_SANDBOX_REQUIRE();
        ASSERT_TRUE(sb.up());
    }
    rt::Sandbox sb;
};

TEST_F(AgentSocket, OnlyRootOrTheCallersOwnUserReceives)
{
    const struct {
        const char *what;
        uid_t listener, client;
        bool delivered;
    } cases[] = {
        {"root's agent, root's script", 0, 0, true},
        {"root's agent, a user's script", 0, kNobody, true},
        {"the user's own listener", kNobody, kNobody, true},
        {"a stranger holds the path", kNobody, 0, false},
        {"another service's user holds the path", kDaemonUser, kNobody, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sb.write("tmp/lua_c_log", "1\n"));
        const int rc = sb.run_inside([&] {
            // /tmp as on the router: everyone may create files, and the log
            // is writable by the client whatever its user.
            if (::chmod("/tmp", 01777) != 0 || ::chmod("/tmp/lua_c_log", 0666) != 0) return 100;
            ::unlink(kSocket);
            int ready[2], report[2];
            if (::pipe(ready) != 0 || ::pipe(report) != 0) return 101;
            const pid_t l = ::fork();
            if (l == 0) listener(c.listener, ready[1], report[1]);
            char one = 0;
            if (l < 0 || ::read(ready[0], &one, 1) != 1) return 102;
            const pid_t cl = ::fork();
            if (cl == 0) client(c.client);
            int cst = 0, lst = 0;
            if (cl < 0 || ::waitpid(cl, &cst, 0) != cl || ::waitpid(l, &lst, 0) != l) return 103;
            long received = -1;
            if (!WIFEXITED(lst) || WEXITSTATUS(lst) != 0) return 104;
            if (::read(report[0], &received, sizeof received) != sizeof received) return 105;
            if (!WIFEXITED(cst)) return 106;
            const int out = WEXITSTATUS(cst);
            // Delivered: both requests went out and the text too (8 + 556
            // bytes of the record, two connections, the text).
            if (c.delivered) return out == 3 && received > 564 ? 0 : 110 + out;
            return out == 0 && received == 0 ? 0 : 120 + out;
        });
        EXPECT_EQ(rc, 0);
        const std::string log = sb.read("tmp/lua_c_log");
        const std::string refused = "its listener runs as uid " + std::to_string(c.listener);
        if (c.delivered) {
            EXPECT_EQ(log.find("Refused"), std::string::npos) << log;
        } else {
            // One line for each refused connection: the record, the agent's
            // connect, SendSocket; none names the password.
            std::size_t lines = 0;
            for (std::size_t p = log.find(refused); p != std::string::npos; p = log.find(refused, p + 1)) ++lines;
            EXPECT_EQ(lines, 3u) << log;
            EXPECT_NE(log.find("[SendSocket]"), std::string::npos) << log;
            EXPECT_EQ(log.find("the-secret"), std::string::npos) << log;
        }
    }
}

}  // namespace
