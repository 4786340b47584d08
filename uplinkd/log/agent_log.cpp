#include "uplinkd/log/agent_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/rate_limit.h"
#include "platform/syslog_line.h"
#include "platform/unix_socket.h"

namespace {

std::atomic<bool> g_on{false};
std::mutex g_limits_lock;
platform::RateLimit g_limits[AGENT_LOG_KINDS] = {
    {AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS}, {AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS},
    {AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS}, {AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS},
    {AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS},
};

}  // namespace

void agent_log_open()
{
    openlog("uplinkd", LOG_PID, LOG_DAEMON);
    g_on.store(true);
}

void agent_log_enable(bool on) { g_on.store(on); }

void agent_log(int priority, const char *fmt, ...)
{
    if (!g_on.load()) return;
    va_list ap;
    va_start(ap, fmt);
    platform::vsyslog_line(priority, fmt, ap);
    va_end(ap);
}

void agent_log_limited(int kind, int priority, const char *fmt, ...)
{
    if (!g_on.load() || kind < 0 || kind >= AGENT_LOG_KINDS) return;
    unsigned held = 0;
    {
        std::lock_guard<std::mutex> hold(g_limits_lock);
        if (!g_limits[kind].allow(platform::now_ms(), &held)) return;
    }
    char line[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (held) platform::syslog_line(priority, "%s (%u more like it held back)", line, held);
    else platform::syslog_line(priority, "%s", line);
}

void agent_log_reset_limits()
{
    std::lock_guard<std::mutex> hold(g_limits_lock);
    for (auto &l : g_limits) l = platform::RateLimit(AGENT_LOG_BURST, AGENT_LOG_INTERVAL_MS);
}
