#include "hostcall/core/log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostcall/core/files.h"

namespace hc {
namespace {

constexpr const char *kLogFile = "/tmp/lua_c_log";
constexpr std::size_t kEntry = 256;
constexpr const char *kPrefix[] = {"Log(%s): %s", "Error(%s): %s", "Warning(%s): %s", "Debug(%s): %s",
                                   "Detail(%s): %s"};

// The log opened for appending when an entry of level passes the gate, else
// empty. With the file absent this costs one system call.
platform::UniqueFd open_gate(int level)
{
    if (level < kLogPrintf || level > kLogDetail) return {};
    platform::UniqueFd fd = open_tmp_file(kLogFile, O_RDWR | O_APPEND);
    if (!fd) return {};
    char line[512];
    ssize_t n;
    do n = ::pread(fd.get(), line, sizeof line - 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    line[n] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    if (!log_threshold_passes(line, level)) return {};
    return fd;
}

}  // namespace

bool log_threshold_passes(const char *first_line, int level)
{
    if (level < kLogPrintf || level > kLogDetail || !first_line) return false;
    // strtoul reads "-1" as the largest value, so a negative threshold
    // passes every level; a line that is not a number reads as 0.
    unsigned long threshold = std::strtoul(first_line, nullptr, 10);
    return threshold >= static_cast<unsigned long>(level);
}

void log_stamp(long sec, long usec, char *out, std::size_t size)
{
    if (!out || size == 0) return;
    char full[48];
    std::snprintf(full, sizeof full, "%ld.%ld", sec, usec);
    const char *point = std::strchr(full, '.');
    std::size_t start = point && point - full > 5 ? static_cast<std::size_t>(point - full) - 5 : 0;
    std::snprintf(out, size, "%.8s", full + start);
}

bool log_enabled(int level) { return static_cast<bool>(open_gate(level)); }

bool log_exists() { return path_exists(kLogFile); }

void vlog(int level, const char *fmt, va_list ap)
{
    if (!fmt) return;
    platform::UniqueFd fd = open_gate(level);
    if (!fd) return;
    char msg[kEntry];
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    char stamp[16];
    log_stamp(static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec), stamp, sizeof stamp);
    char entry[kEntry];
    int n = std::snprintf(entry, sizeof entry, kPrefix[level], stamp, msg);
    if (n > 0) {
        std::size_t len = static_cast<std::size_t>(n) < sizeof entry ? static_cast<std::size_t>(n) : sizeof entry - 1;
        // One write in append mode, so entries of several processes interleave whole.
        ssize_t w = ::write(fd.get(), entry, len);
        (void)w;
    }
}

void log(int level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(level, fmt, ap);
    va_end(ap);
}

}  // namespace hc
