// The debug log /tmp/lua_c_log. The file is both the switch and the
// destination: nothing is written while it is absent, and its first line is
// the threshold. Every part of the library logs through hc::log or the
// macros below; the exported lua_log_* functions are front ends to it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace hc {

enum LogLevel { kLogPrintf = 0, kLogError = 1, kLogWarning = 2, kLogDebug = 3, kLogDetail = 4 };

// Appends one entry (at most 255 bytes) when the level passes the gate. The
// message carries its own line end. A null format writes nothing.
void log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void vlog(int level, const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));
// Whether an entry of that level would be written now.
bool log_enabled(int level);
// Whether the log file exists.
bool log_exists();

// The time stamp of an entry: "%d.%d" of seconds and microseconds, cut to
// at most 8 characters starting 5 before the point. Pure, for tests.
void log_stamp(long sec, long usec, char *out, std::size_t size);
// Whether a first line lets level through: its leading number read as
// unsigned (a negative one passes everything, text counts as 0).
bool log_threshold_passes(const char *first_line, int level);

}  // namespace hc

// Error reports begin with the reporting function and the source line; the
// format is the rest of the message, line end included:
//   HC_ERR("The input parameter is NULL\r\n");
#define HC_ERR(fmt, ...) ::hc::log(::hc::kLogError, "[%s][%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// The same prefix at another level.
#define HC_ERR_AT(level, fmt, ...) ::hc::log((level), "[%s][%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// The prefix naming the function the report belongs to, for core code that
// does the work of an exported function the agent knows by that name.
#define HC_ERR_IN(func, fmt, ...) \
    ::hc::log(::hc::kLogError, "[%s][%d] " fmt, (func), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Debug lines (level 3) and details (level 4), written as given.
#define HC_DEBUG(fmt, ...) ::hc::log(::hc::kLogDebug, fmt __VA_OPT__(, ) __VA_ARGS__)
#define HC_DETAIL(fmt, ...) ::hc::log(::hc::kLogDetail, fmt __VA_OPT__(, ) __VA_ARGS__)
