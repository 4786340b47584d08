// The commands, the WAN service's listing and the UCI options of the
// configuration readers and writers.
#include "uplinkd/router/cfg_run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/runner.h"
#include "platform/syswan.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/router/cfg.h"

namespace {

thread_local unsigned t_failed_commands = 0;
std::atomic<ow_command_hook> g_command_hook{nullptr};

}  // namespace

unsigned ow_failed_commands() { return t_failed_commands; }
void ow_set_command_hook(ow_command_hook hook) { g_command_hook.store(hook); }

namespace router_cfg {

void command_failed(const std::string &what, int status, int signal)
{
    ++t_failed_commands;
    char how[32];
    if (status < 0) std::snprintf(how, sizeof how, "could not run");
    else if (signal) std::snprintf(how, sizeof how, "killed by signal %d", signal);
    else std::snprintf(how, sizeof how, "exit %d", status);
    agent_log_limited(AGENT_LOG_COMMAND_FAILED, LOG_ERR, "command failed (%s): %s", how, what.c_str());
}

void command_done(const std::string &what, int status, int signal)
{
    if (const ow_command_hook hook = g_command_hook.load()) hook(what.c_str(), status);
    if (status != 0) command_failed(what, status, signal);
}

int run_cmd(std::initializer_list<const char *> argv, std::string_view input)
{
    platform::RunOptions opt;
    opt.input = input;
    platform::RunResult res;
    const int st = platform::run(argv, opt, &res);
    std::string what;
    for (const char *a : argv) (what += what.empty() ? "" : " ") += a;
    command_done(what, st, res.signal);
    return st;
}

void uci_commit(const char *package) { run_cmd({"uci", "commit", package}); }

int syswan_all(std::string &printed)
{
    const int st = platform::syswan::all(&printed);
    command_done("ubus call syswan all", st);
    return st;
}

bool all_zero(const uint8_t *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

long to_long(const char *s) { return std::strtol(s, nullptr, 10); }
unsigned long to_ulong(const char *s) { return std::strtoul(s, nullptr, 10); }

void uci_set(const char *pkg, const char *sec, const char *opt, const char *value)
{
    (void)zkuci_set(pkg, sec, opt, value);
}

void uci_set(const char *pkg, const char *sec, const char *opt, std::string_view value)
{
    (void)zkuci_set(pkg, sec, opt, std::string(value).c_str());
}

void uci_set_u(const char *pkg, const char *sec, const char *opt, unsigned long v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lu", v);
    (void)zkuci_set(pkg, sec, opt, buf);
}

uint8_t flag_text(const char *s) { return s[0] == '1' ? 1 : 0; }

}  // namespace router_cfg
