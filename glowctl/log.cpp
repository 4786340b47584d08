#include "glowctl/log.h"

#include <cstdarg>

#include "platform/syslog_line.h"

void glow_set_log_sink(glow_log_sink sink) { platform::set_syslog_sink(sink); }

void glow_log(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    platform::vsyslog_line(priority, fmt, ap);
    va_end(ap);
}
