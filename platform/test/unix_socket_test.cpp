#include "platform/unix_socket.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

using platform::UniqueFd;

namespace {

class UnixSocket : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    // A listener on path_ and one client connected to it, accepted.
    void pair(UniqueFd &server, UniqueFd &client)
    {
        listener_.reset(platform::unix_listen(path_.c_str(), 4));
        ASSERT_TRUE(listener_) << -listener_.get();
        client.reset(platform::unix_connect(path_.c_str()));
        ASSERT_TRUE(client) << -client.get();
        server.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(server);
    }
    static std::int64_t soon() { return platform::now_ms() + 5000; }

    rt::ScratchDir dir_{"unix_socket"};
    std::string path_ = dir_.file("agent.sock");
    UniqueFd listener_;
};

TEST_F(UnixSocket, PartialWritesArriveWhole)
{
    UniqueFd server, client;
    pair(server, client);
    std::thread peer([fd = server.get()] {
        const char parts[][6] = {"ZKTr", "\x05", "paylo", "ad"};
        for (const char *p : parts) {
            ASSERT_EQ(platform::write_all(fd, p, std::strlen(p)), std::strlen(p));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char buf[64] = {};
    long n = platform::read_until(client.get(), buf, sizeof buf, 12, soon());
    peer.join();
    EXPECT_EQ(n, 12);
    EXPECT_EQ(std::string(buf, 12), "ZKTr\x05payload");
}

TEST_F(UnixSocket, ReadStopsAtWantCapAndEof)
{
    UniqueFd server, client;
    pair(server, client);
    // The peer stays open: only `want` ends these reads, long before the deadline.
    const std::int64_t far = platform::now_ms() + 600000;
    ASSERT_EQ(platform::write_all(server.get(), "abcdefgh", 8), 8u);
    char buf[64] = {};
    EXPECT_EQ(platform::read_until(client.get(), buf, 5, 3, far), 5) << "what is there, up to cap";
    EXPECT_EQ(std::string(buf, 5), "abcde");
    EXPECT_EQ(platform::read_until(client.get(), buf, 2, 100, far), 2) << "want is cut to cap";
    EXPECT_EQ(std::string(buf, 2), "fg");
    ASSERT_EQ(platform::write_all(server.get(), "ij", 2), 2u);
    server.reset();
    EXPECT_EQ(platform::read_until(client.get(), buf, sizeof buf, sizeof buf, far), 3) << "up to EOF";
    EXPECT_EQ(std::string(buf, 3), "hij");
    EXPECT_EQ(platform::read_until(client.get(), buf, sizeof buf, 1, far), 0) << "EOF";
}

TEST_F(UnixSocket, SilentPeerReturnsNothingAtTheDeadline)
{
    UniqueFd server, client;
    pair(server, client);
    char buf[16];
    EXPECT_EQ(platform::read_until(client.get(), buf, sizeof buf, 8, platform::now_ms() + 50), 0);
    EXPECT_EQ(platform::read_until(client.get(), buf, sizeof buf, 8, platform::now_ms() - 1000), 0)
        << "a passed deadline still looks once";
    ASSERT_EQ(platform::write_all(server.get(), "x", 1), 1u);
    EXPECT_EQ(platform::read_until(client.get(), buf, sizeof buf, 1, platform::now_ms() - 1000), 1)
        << "data already there is read after the deadline";
    EXPECT_EQ(platform::read_until(-1, buf, sizeof buf, 1, soon()), -1);
}

TEST_F(UnixSocket, WriteToAClosedPeerReportsTheShortfallWithoutSignal)
{
    UniqueFd server, client;
    pair(server, client);
    server.reset();
    std::string big(1 << 20, 'x');
    // SIGPIPE would end the test program here.
    EXPECT_LT(platform::write_all(client.get(), big.data(), big.size()), big.size());
    EXPECT_EQ(platform::write_all(-1, "x", 1), 0u);
}

TEST_F(UnixSocket, ConnectAndListenErrors)
{
    EXPECT_EQ(platform::unix_connect(path_.c_str()), -ENOENT);
    EXPECT_EQ(platform::unix_connect(""), -EINVAL);
    EXPECT_EQ(platform::unix_connect(nullptr), -EINVAL);
    const std::string too_long = dir_.file(std::string(sizeof(sockaddr_un::sun_path), 's'));
    EXPECT_EQ(platform::unix_connect(too_long.c_str()), -ENAMETOOLONG);
    EXPECT_EQ(platform::unix_listen(too_long.c_str(), 1), -ENAMETOOLONG);

    // A socket file nobody listens on any more.
    {
        UniqueFd gone(platform::unix_listen(path_.c_str(), 1));
        ASSERT_TRUE(gone);
    }
    EXPECT_EQ(platform::unix_connect(path_.c_str()), -ECONNREFUSED);
    // A later server replaces that stale socket...
    UniqueFd again(platform::unix_listen(path_.c_str(), 1));
    ASSERT_TRUE(again) << -again.get();
    UniqueFd client(platform::unix_connect(path_.c_str()));
    EXPECT_TRUE(client);
    // ...but never removes a file that is not a socket.
    const std::string file = dir_.file("plain");
    UniqueFd(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    EXPECT_EQ(platform::unix_listen(file.c_str(), 1), -EADDRINUSE);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(UnixSocket, PeerUidIsTheListenersUser)
{
    UniqueFd server, client;
    pair(server, client);
    uid_t uid = 12345;
    ASSERT_EQ(platform::unix_peer_uid(client.get(), &uid), 0);
    EXPECT_EQ(uid, ::geteuid());
    // Not a socket, not a descriptor.
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    UniqueFd rd(p[0]), wr(p[1]);
    EXPECT_EQ(platform::unix_peer_uid(rd.get(), &uid), -ENOTSOCK);
    EXPECT_EQ(platform::unix_peer_uid(-1, &uid), -EBADF);
}

// Run as root, the test above cannot tell the user from the group or from
// ourselves: here a listener switches to a user and a group of their own
// before listen(), which is when the kernel takes its credentials.
TEST_F(UnixSocket, PeerUidOfAListenerUnderAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a listener under another user needs root";
    constexpr uid_t kUser = 4343;
    constexpr gid_t kGroup = 4242;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    UniqueFd ready_rd(ready[0]), ready_wr(ready[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sockaddr_un a;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (!platform::unix_address(path_.c_str(), a) || fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 ||
            ::setresgid(kGroup, kGroup, kGroup) != 0 || ::setresuid(kUser, kUser, kUser) != 0 || ::listen(fd, 1) != 0)
            ::_exit(1);
        const char byte = 1;
        if (::write(ready_wr.get(), &byte, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ready_wr.reset();
    char byte = 0;
    EXPECT_EQ(platform::read_until(ready_rd.get(), &byte, 1, 1, soon()), 1) << "the listener is up";
    UniqueFd client(platform::unix_connect(path_.c_str()));
    uid_t uid = 0;
    EXPECT_EQ(platform::unix_peer_uid(client.get(), &uid), 0);
    EXPECT_EQ(uid, kUser);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(UniqueFdTest, OwnsOneDescriptor)
{
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    UniqueFd rd(p[0]);
    {
        UniqueFd wr(p[1]);
        UniqueFd moved(std::move(wr));
        EXPECT_FALSE(wr);
        EXPECT_EQ(moved.get(), p[1]);
    }
    EXPECT_EQ(::fcntl(p[1], F_GETFD), -1) << "closed by its last owner";
    int raw = rd.release();
    EXPECT_FALSE(rd);
    EXPECT_EQ(::fcntl(raw, F_GETFD), FD_CLOEXEC) << "release leaves it open";
    rd.reset(raw);
    rd.reset();
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

}  // namespace
