// The bus client where no ubusd answers: every question goes to the ubus
// command, with the same argument vector, options and answer as a caller
// running the command itself would get. (With libubus built in, the scratch
// root has no ubusd, so this is also the connection's fall-back.)
#include "platform/bus/client.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace bus = platform::bus;

class BusClient : public ::testing::Test {
protected:
    void SetUp() override { bus::set_root(root_.c_str()); }
    void TearDown() override { bus::set_root(nullptr); }
    rt::ScratchDir root_{"bus_client"};
};

TEST_F(BusClient, CallsRunTheCommandAndKeepItsAnswer)
{
    rt::FakeCommands cmds({4, ""});
    const char *answer = "{\n\t\"status_desc\": \"connected\"\n}\n";
    cmds.on({"ubus", "call", "em.mesh_status", "get"}, {0, answer});
    cmds.on({"ubus", "call", "network.interface", "status"}, {254, ""});

    struct Case {
        const char *object, *method, *arg;
        bus::CallOptions opt;
        int status;
        std::string out;
        std::string line;
    } cases[] = {
        {"em.mesh_status", "get", nullptr, {65536, 0}, 0, answer, "ubus call em.mesh_status get"},
        {"em.mesh_status", "get", nullptr, {8, 2500}, 0, std::string(answer, 8), "ubus call em.mesh_status get"},
        {"network.interface",
         "status",
         R"({"interface":"x' ; reboot"})",
         {},
         254,
         "",
         R"(ubus call network.interface status {"interface":"x' ; reboot"})"},
        {"em.absent", "get", nullptr, {}, 4, "", "ubus call em.absent get"},
    };
    for (const Case &c : cases) {
        cmds.clear();
        std::string out = "stale";
        EXPECT_EQ(bus::call(c.object, c.method, c.arg, &out, c.opt), c.status) << c.line;
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(bus::last_via(), bus::Via::command);
        const auto calls = cmds.calls();
        ASSERT_EQ(cmds.lines(), Lines{c.line});
        EXPECT_TRUE(calls[0].capture);
        EXPECT_EQ(calls[0].max_output, c.opt.max_output);
        EXPECT_EQ(calls[0].timeout_ms, c.opt.timeout_ms);
    }
}

TEST_F(BusClient, ListAsksWithTheShortOutputAndCapturesOnlyWhenAsked)
{
    rt::FakeCommands cmds({4, ""});
    cmds.on({"ubus", "-S", "list", "network.interface.MESH"}, {0, "network.interface.MESH\n"});

    std::string out;
    EXPECT_EQ(bus::list("network.interface.MESH", &out, {65536, 0}), 0);
    EXPECT_EQ(out, "network.interface.MESH\n");
    EXPECT_EQ(bus::list("network.interface.LAN2", &out), 4);
    EXPECT_EQ(out, "");
    EXPECT_EQ(bus::list("network.interface.MESH"), 0);
    EXPECT_EQ(bus::last_via(), bus::Via::command);

    const auto calls = cmds.calls();
    ASSERT_EQ(cmds.lines(), (Lines{"ubus -S list network.interface.MESH", "ubus -S list network.interface.LAN2",
                                   "ubus -S list network.interface.MESH"}));
    EXPECT_TRUE(calls[0].capture);
    EXPECT_EQ(calls[0].timeout_ms, 0);
    EXPECT_EQ(calls[1].timeout_ms, 10000);
    EXPECT_FALSE(calls[2].capture) << "the exit status is the answer";
}

TEST_F(BusClient, NoQuestionNoCommandAndACommandThatCannotRun)
{
    rt::FakeCommands cmds({-1, ""});
    std::string out = "stale";
    EXPECT_EQ(bus::call(nullptr, "get", nullptr, &out), -1);
    EXPECT_EQ(bus::call("em.mesh_status", nullptr, nullptr, &out), -1);
    EXPECT_EQ(bus::list(nullptr, &out), -1);
    EXPECT_EQ(bus::last_via(), bus::Via::nothing);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(cmds.lines().empty());

    EXPECT_EQ(bus::call("em.mesh_status", "get", nullptr, &out), -1) << "no ubus command either";
    EXPECT_EQ(bus::list("network.interface.MESH"), -1);
    EXPECT_EQ(bus::last_via(), bus::Via::command);
}

}  // namespace
