// The agent's lines to syslog: daemon facility, tag "uplinkd". Silent until
// platform_log_open, so the libraries' unit tests write nothing to the host's
// log; a test that checks lines enables them and catches them with
// platform::set_syslog_sink. Never given a key, password or challenge.
#pragma once

#include <syslog.h>

// openlog("uplinkd", LOG_PID, LOG_DAEMON), and lines go out from then on.
void platform_log_open();
// Lines go out (or not) without touching openlog: for tests.
void platform_log_enable(bool on);

void platform_log(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Lines that a frame can set off, each kind with its own budget: 5 at once,
// then one a minute. The first line after a pause says how many were held back.
enum platform_log_kind : int {
    PLATFORM_LOG_AUTH_OK,
    PLATFORM_LOG_AUTH_FAILED,
    PLATFORM_LOG_SESSION_ENDED,
    PLATFORM_LOG_STORE_FULL,
    PLATFORM_LOG_COMMAND_FAILED,
    PLATFORM_LOG_KINDS,
};
inline constexpr unsigned PLATFORM_LOG_BURST = 5;
inline constexpr long PLATFORM_LOG_INTERVAL_MS = 60000;

void platform_log_limited(int kind, int priority, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Forgets what the budgets have spent (tests).
void platform_log_reset_limits();
