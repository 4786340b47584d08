#include "hostcall/core/paths.h"

#include <cstdio>

namespace {
char g_root[256] = "";
}  // namespace

void hc_set_root(const char *dir) { std::snprintf(g_root, sizeof g_root, "%s", dir ? dir : ""); }

bool hc_path(char *buf, std::size_t size, const char *abs)
{
    if (!buf || size == 0) return false;
    int n = std::snprintf(buf, size, "%s%s", g_root, abs ? abs : "");
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}
