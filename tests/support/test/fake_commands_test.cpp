#include "tests/support/fake_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/runner.h"

using platform::RunOptions;
using platform::RunResult;
using rt::CommandAnswer;
using rt::FakeCommands;

namespace {

// What the code under test sees from one command.
struct Seen {
    int status;
    std::string output;
};

Seen run(std::initializer_list<const char *> argv)
{
    RunOptions opt;
    opt.capture = true;
    RunResult res;
    int st = platform::run(argv, opt, &res);
    return {st, res.output};
}

TEST(FakeCommands, AnswersByLongestPrefixThenLatest)
{
    FakeCommands cmds({9, "default"});
    cmds.on({"ubus"}, {1, "any ubus"});
    cmds.on({"ubus", "call", "syswan"}, {0, "syswan"});
    cmds.on({"ubus", "call"}, {2, "a call"});
    cmds.on({"ubus"}, {3, "any ubus, later"});
    const struct {
        std::initializer_list<const char *> argv;
        int status;
        const char *output;
    } cases[] = {
        {{"ubus", "call", "syswan", "all"}, 0, "syswan"},
        {{"ubus", "call", "em.web_info", "get"}, 2, "a call"},
        {{"ubus", "list"}, 3, "any ubus, later"},
        {{"uci", "commit"}, 9, "default"},
        {{"ubu"}, 9, "default"},  // prefixes are whole words
    };
    for (const auto &c : cases) {
        Seen s = run(c.argv);
        EXPECT_EQ(s.status, c.status) << *c.argv.begin();
        EXPECT_EQ(s.output, c.output) << *c.argv.begin();
    }
}

TEST(FakeCommands, OnceAnswersComeFirstInOrder)
{
    FakeCommands cmds;
    cmds.on({"wifi"}, {0, "rule"});
    cmds.once({"wifi"}, {1, "first"});
    cmds.once({"wifi", "reload"}, {2, "second"});
    EXPECT_EQ(run({"wifi", "reload"}).status, 1);
    EXPECT_EQ(run({"wifi", "reload"}).status, 2);
    EXPECT_EQ(run({"wifi", "reload"}).output, "rule");
}

TEST(FakeCommands, RecordsArgvStdinAndShellTexts)
{
    FakeCommands cmds;
    cmds.on_shell("uci commit system", {4, ""});
    RunOptions opt;
    opt.input = "admin:pw\n";
    EXPECT_EQ(platform::run({"chpasswd"}, opt), 0);
    EXPECT_EQ(platform::run_shell("uci commit system"), 4);
    EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"chpasswd", "/bin/sh -c uci commit system"}));
    EXPECT_EQ(cmds.shell_commands(), std::vector<std::string>{"uci commit system"});
    EXPECT_EQ(cmds.calls()[0].input, "admin:pw\n");
    cmds.clear();
    EXPECT_TRUE(cmds.calls().empty());
}

TEST(FakeCommands, ObserverSeesEachCallBeforeItIsRecorded)
{
    FakeCommands cmds;
    std::vector<std::string> seen;
    cmds.observe(
        [&](const rt::CommandCall &c) { seen.push_back(c.line() + " after " + std::to_string(cmds.calls().size())); });
    platform::run({"wifi", "reload"});
    platform::run_shell("uci commit system");
    EXPECT_EQ(seen, (std::vector<std::string>{"wifi reload after 0", "/bin/sh -c uci commit system after 1"}));
    cmds.observe(nullptr);
}

TEST(FakeCommands, OutputIsCutAndDroppedAsByTheRealRunner)
{
    FakeCommands cmds;
    cmds.on({"ubus"}, {0, "0123456789", true, 9});
    RunOptions opt;
    opt.capture = true;
    opt.max_output = 3;
    RunResult res;
    platform::run({"ubus"}, opt, &res);
    EXPECT_EQ(res.output, "012");
    EXPECT_TRUE(res.truncated);
    EXPECT_TRUE(res.timed_out);
    EXPECT_EQ(res.signal, 9);
    platform::run({"ubus"}, {}, &res);
    EXPECT_EQ(res.output, "");
    EXPECT_FALSE(res.truncated);
}

TEST(FakeCommands, ThreadsRecordEveryCall)
{
    FakeCommands cmds;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) platform::run({"monitor_lan_led", "stop"});
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(cmds.calls().size(), 400u);
}

TEST(FakeCommands, LeavingRestoresTheRealRunner)
{
    {
        FakeCommands cmds({5, ""});
    }
    EXPECT_EQ(platform::run({"true"}), 0);
}

}  // namespace
