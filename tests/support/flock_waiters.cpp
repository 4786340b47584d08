#include "tests/support/flock_waiters.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace rt {

std::size_t flock_waiters(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // "2: -> FLOCK  ADVISORY  WRITE 4308 fe:00:10956619 0 EOF"
    char want[64];
    std::snprintf(want, sizeof want, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    FILE *f = std::fopen("/proc/locks", "re");
    if (!f) return 0;
    std::size_t n = 0;
    char line[256], file[64];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "%*d: -> FLOCK %*s %*s %*d %63s", file) == 1 && std::strcmp(file, want) == 0) ++n;
    std::fclose(f);
    return n;
}

bool await_flock_waiters(const std::string &path, std::size_t n)
{
    for (int i = 0; i < 20000; ++i) {
        if (flock_waiters(path) >= n) return true;
        ::usleep(500);
    }
    return false;
}

}  // namespace rt
