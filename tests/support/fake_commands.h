// Answers every command the code under test runs through platform::run or
// platform::run_shell, and records each call, so no test needs root, a live
// ubus or the router's tools.
//
//   rt::FakeCommands cmds;
//   cmds.on({"ubus", "call", "syswan", "all"}, {0, R"({"1": {"wanId": 1}})"});
//   cmds.once({"chpasswd"}, {1, ""});
//   ... code under test ...
//   EXPECT_EQ(cmds.lines(), (std::vector<std::string>{"ubus call syswan all"}));
//
// One at a time: the constructor installs the process-wide run hook, the
// destructor removes it. Safe to answer from several threads.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rt {

struct CommandAnswer {
    int status = 0;      // exit status; -1 "could not run", 128+N "killed by N"
    std::string output;  // standard output, cut to the caller's max_output
    bool timed_out = false;
    int signal = 0;  // the signal that "ended" it, as RunResult::signal
};

struct CommandCall {
    std::vector<std::string> argv;
    std::string input;  // what the caller fed to standard input
    // How the caller ran it.
    bool capture = false;
    std::size_t max_output = 0;
    int timeout_ms = 0;
    // argv joined with single blanks.
    std::string line() const;
};

class FakeCommands {
public:
    // Commands no rule matches get `fallback` (exit 0, no output by default).
    explicit FakeCommands(CommandAnswer fallback = {});
    ~FakeCommands();
    FakeCommands(const FakeCommands &) = delete;
    FakeCommands &operator=(const FakeCommands &) = delete;

    // Commands whose argv begins with `prefix` get `answer`; the longest
    // matching prefix wins, the latest among equals.
    void on(std::vector<std::string> prefix, CommandAnswer answer);
    // The same for the fixed text of a run_shell call.
    void on_shell(std::string command, CommandAnswer answer);
    // Answers used once each, in the order given, ahead of the on() rules.
    void once(std::vector<std::string> prefix, CommandAnswer answer);
    void set_default(CommandAnswer answer);
    // Runs at each call before it is answered, outside the lock: a test looks
    // at the state of the code under test at the moment a command runs.
    void observe(std::function<void(const CommandCall &)> observer);

    std::vector<CommandCall> calls() const;
    // Each call as CommandCall::line().
    std::vector<std::string> lines() const;
    // The command texts of the run_shell calls, in order.
    std::vector<std::string> shell_commands() const;
    // Forgets the calls made so far (the rules stay).
    void clear();

private:
    struct Rule {
        std::vector<std::string> prefix;
        CommandAnswer answer;
    };
    CommandAnswer answer_for(const std::vector<std::string> &argv);

    mutable std::mutex mu_;
    CommandAnswer fallback_;
    std::vector<Rule> rules_, once_;
    std::vector<CommandCall> calls_;
    std::function<void(const CommandCall &)> observer_;

    friend struct FakeCommandsHook;
};

}  // namespace rt
