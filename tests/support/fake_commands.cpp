#include "tests/support/fake_commands.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/runner.h"

namespace rt {
namespace {

bool starts_with(const std::vector<std::string> &argv, const std::vector<std::string> &prefix)
{
    if (prefix.size() > argv.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (argv[i] != prefix[i]) return false;
    return true;
}

bool is_shell(const CommandCall &c) { return c.argv.size() == 3 && c.argv[0] == "/bin/sh" && c.argv[1] == "-c"; }

FakeCommands *g_installed = nullptr;

}  // namespace

struct FakeCommandsHook {
    static int answer(std::span<const char *const> argv, const platform::RunOptions &opt, platform::RunResult *res,
                      void *ctx)
    {
        auto *self = static_cast<FakeCommands *>(ctx);
        CommandCall call{
            {argv.begin(), argv.end()}, std::string(opt.input), opt.capture, opt.max_output, opt.timeout_ms};
        std::function<void(const CommandCall &)> observer;
        {
            std::lock_guard<std::mutex> lock(self->mu_);
            observer = self->observer_;
        }
        if (observer) observer(call);
        CommandAnswer a;
        {
            std::lock_guard<std::mutex> lock(self->mu_);
            a = self->answer_for(call.argv);
            self->calls_.push_back(std::move(call));
        }
        res->output = std::move(a.output);
        res->timed_out = a.timed_out;
        res->signal = a.signal;
        return a.status;
    }
};

std::string CommandCall::line() const
{
    std::string s;
    for (const auto &a : argv) {
        if (!s.empty()) s += ' ';
        s += a;
    }
    return s;
}

FakeCommands::FakeCommands(CommandAnswer fallback) : fallback_(std::move(fallback))
{
    if (g_installed) {
        std::fputs("rt::FakeCommands: one at a time\n", stderr);
        std::abort();
    }
    g_installed = this;
    platform::set_run_hook(FakeCommandsHook::answer, this);
}

FakeCommands::~FakeCommands()
{
    platform::set_run_hook(nullptr, nullptr);
    g_installed = nullptr;
}

void FakeCommands::on(std::vector<std::string> prefix, CommandAnswer answer)
{
    std::lock_guard<std::mutex> lock(mu_);
    rules_.push_back({std::move(prefix), std::move(answer)});
}

void FakeCommands::on_shell(std::string command, CommandAnswer answer)
{
    on({"/bin/sh", "-c", std::move(command)}, std::move(answer));
}

void FakeCommands::once(std::vector<std::string> prefix, CommandAnswer answer)
{
    std::lock_guard<std::mutex> lock(mu_);
    once_.push_back({std::move(prefix), std::move(answer)});
}

void FakeCommands::set_default(CommandAnswer answer)
{
    std::lock_guard<std::mutex> lock(mu_);
    fallback_ = std::move(answer);
}

CommandAnswer FakeCommands::answer_for(const std::vector<std::string> &argv)
{
    for (auto it = once_.begin(); it != once_.end(); ++it) {
        if (!starts_with(argv, it->prefix)) continue;
        CommandAnswer a = std::move(it->answer);
        once_.erase(it);
        return a;
    }
    const Rule *best = nullptr;
    for (const Rule &r : rules_)
        if (starts_with(argv, r.prefix) && (!best || r.prefix.size() >= best->prefix.size())) best = &r;
    return best ? best->answer : fallback_;
}

void FakeCommands::observe(std::function<void(const CommandCall &)> observer)
{
    std::lock_guard<std::mutex> lock(mu_);
    observer_ = std::move(observer);
}

std::vector<CommandCall> FakeCommands::calls() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
}

std::vector<std::string> FakeCommands::lines() const
{
    std::vector<std::string> v;
    for (const CommandCall &c : calls()) v.push_back(c.line());
    return v;
}

std::vector<std::string> FakeCommands::shell_commands() const
{
    std::vector<std::string> v;
    for (const CommandCall &c : calls())
        if (is_shell(c)) v.push_back(c.argv[2]);
    return v;
}

void FakeCommands::clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    calls_.clear();
}

}  // namespace rt
