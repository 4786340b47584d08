// The agent's lines to syslog: daemon facility, tag "uplinkd". Silent until
// agent_log_open, so the libraries' unit tests write nothing to the host's
// log; a test that checks lines enables them and catches them with
// platform::set_syslog_sink. Never given a key, password or challenge.
#pragma once

#include <syslog.h>

// openlog("uplinkd", LOG_PID, LOG_DAEMON), and lines go out from then on.
void agent_log_open();
// Lines go out (or not) without touching openlog: for tests.
void agent_log_enable(bool on);

void agent_log(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Lines that a frame can set off, each kind with its own budget: 5 at once,
// then one a minute. The first line after a pause says how many were held back.
enum agent_log_kind : int {
    AGENT_LOG_AUTH_OK,
    AGENT_LOG_AUTH_FAILED,
    AGENT_LOG_SESSION_ENDED,
    AGENT_LOG_STORE_FULL,
    AGENT_LOG_COMMAND_FAILED,
    AGENT_LOG_KINDS,
};
inline constexpr unsigned AGENT_LOG_BURST = 5;
inline constexpr long AGENT_LOG_INTERVAL_MS = 60000;

void agent_log_limited(int kind, int priority, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Forgets what the budgets have spent (tests).
void agent_log_reset_limits();
