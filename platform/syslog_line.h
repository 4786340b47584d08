// Lines to the system log (syslog(3), the caller's identity and facility),
// with one seam: while a sink is set, each formatted line goes to it instead,
// so tests check what was reported and write nothing to the host's log.
#pragma once

#include <syslog.h>

#include <cstdarg>

namespace platform {

// Formats one line (at most 511 bytes) and logs it with the priority.
void syslog_line(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void vsyslog_line(int priority, const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// nullptr restores syslog. Process-wide.
using syslog_sink = void (*)(int priority, const char *line);
void set_syslog_sink(syslog_sink sink);

}  // namespace platform
