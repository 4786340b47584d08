// The control-socket client against a small datagram server playing hostapd:
// what is sent, what is read back, and that no client socket file is left.
#include "platform/hostapd_ctrl.h"

#include <gtest/gtest.h>

#include "platform/unix_socket.h"
#include "tests/support/fake_hostapd.h"
#include "tests/support/scratch_dir.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using platform::CtrlReply;
using platform::UniqueFd;

namespace {

UniqueFd bind_dgram(const std::string &path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) fd.reset();
    return fd;
}

class HostapdCtrl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    // What is left in the client directory after a request.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> v;
        for (const auto &e : std::filesystem::directory_iterator(clients_)) v.push_back(e.path().filename());
        return v;
    }

    rt::ScratchDir dir_{"hostapd_ctrl"};
    std::string ctrl_ = dir_.file("default_radio1");
    std::string clients_ = [this] {
        std::filesystem::create_directory(dir_.file("clients"));
        return dir_.file("clients");
    }();
};

TEST_F(HostapdCtrl, RepliesAreReadAsHostapdCliPrintsThem)
{
    const struct {
        const char *what;
        std::vector<std::string> datagrams;
        std::string reply;
    } cases[] = {
        {"report", {"PBC Status: Active\nLast WPS result: None\n"}, "PBC Status: Active\nLast WPS result: None\n"},
        {"an event first is skipped", {"<3>WPS-PBC-ACTIVE ", "PBC Status: Disabled\n"}, "PBC Status: Disabled\n"},
        {"the text ends at a NUL", {std::string("FAIL\n\0PBC Status: Active\n", 26)}, "FAIL\n"},
        {"empty reply", {""}, ""},
    };
    for (const auto &c : cases) {
        const rt::FakeHostapd server(ctrl_, [&](const std::string &) { return c.datagrams; });
        ASSERT_TRUE(server.ok()) << c.what;
        std::string reply = "stale";
        EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "WPS_GET_STATUS", 5000, &reply, clients_.c_str()),
                  CtrlReply::ok)
            << c.what;
        EXPECT_EQ(reply, c.reply) << c.what;
        EXPECT_EQ(server.requests(), std::vector<std::string>{"WPS_GET_STATUS"})
            << c.what << ": the command text alone, no newline";
        ASSERT_EQ(server.clients().size(), 1u);
        EXPECT_EQ(server.clients()[0].rfind(clients_ + "/hostapd_ctrl_", 0), 0u) << server.clients()[0];
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(HostapdCtrl, MissingSocketAndSilentServer)
{
    std::string reply = "stale";
    EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "WPS_GET_STATUS", 1000, &reply, clients_.c_str()),
              CtrlReply::no_socket);
    EXPECT_EQ(reply, "");

    // A socket file that nobody serves any more (hostapd killed).
    bind_dgram(ctrl_);
    EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "WPS_GET_STATUS", 1000, &reply, clients_.c_str()),
              CtrlReply::no_socket);
    ::unlink(ctrl_.c_str());

    ASSERT_TRUE(dir_.write("default_radio1", "not a socket"));
    EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "WPS_GET_STATUS", 1000, &reply, clients_.c_str()),
              CtrlReply::no_socket);
    ::unlink(ctrl_.c_str());

    // Served, but no answer comes: the deadline ends the wait.
    {
        const rt::FakeHostapd silent(ctrl_, [](const std::string &) { return std::vector<std::string>{}; });
        ASSERT_TRUE(silent.ok());
        EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "WPS_GET_STATUS", 100, &reply, clients_.c_str()),
                  CtrlReply::failed);
        EXPECT_EQ(silent.requests().size(), 1u);
    }
    // A client directory that cannot hold the socket.
    const UniqueFd served = bind_dgram(ctrl_);
    const std::string missing = dir_.file("no/such/dir");
    EXPECT_EQ(platform::hostapd_request(ctrl_.c_str(), "PING", 100, &reply, missing.c_str()), CtrlReply::failed);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
