#include "platform/syslog_line.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {
std::atomic<syslog_sink> g_sink{nullptr};
}

void set_syslog_sink(syslog_sink sink) { g_sink.store(sink); }

void vsyslog_line(int priority, const char *fmt, va_list ap)
{
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, ap);
    if (syslog_sink sink = g_sink.load()) {
        sink(priority, line);
        return;
    }
    syslog(priority, "%s", line);
}

void syslog_line(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsyslog_line(priority, fmt, ap);
    va_end(ap);
}

}  // namespace platform
