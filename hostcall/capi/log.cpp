// The agent's front ends to the debug log.
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

#define HC_LOG_FRONT(name, level)     \
    int name(const char *fmt, ...)    \
    {                                 \
        va_list ap;                   \
        va_start(ap, fmt);            \
        ::hc::vlog((level), fmt, ap); \
        va_end(ap);                   \
        return 0;                     \
    }

HC_LOG_FRONT(lua_log_printf, hc::kLogPrintf)
HC_LOG_FRONT(lua_log_error, hc::kLogError)
HC_LOG_FRONT(lua_log_warning, hc::kLogWarning)
HC_LOG_FRONT(lua_c_log, hc::kLogDebug)
HC_LOG_FRONT(lua_log_detail, hc::kLogDetail)

int lua_log_level_check(int level) { return hc::log_enabled(level) ? 1 : 0; }

int lua_c_get_log_debug(void) { return hc::log_exists() ? 1 : 0; }
