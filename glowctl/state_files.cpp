// Reading the small state files that other programs leave under /tmp and
// /proc for glowctl.
#include "glowctl/state_files.h"

#include "glowctl/sys.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>

int read_flag_file(const char *path)
{
    FILE *f = fopen(path, "re");
    if (!f) return 0;
    char line[16] = {};
    bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    int v = 0;
    return got && sscanf(line, "%d", &v) == 1 && v == 1 ? 1 : 0;
}

int state_flag(const char *rel)
{
    char path[512];
    return glow_path(path, sizeof path, rel) ? read_flag_file(path) : 0;
}

bool state_file_exists(const char *rel)
{
    char path[512];
    return glow_path(path, sizeof path, rel) && access(path, F_OK) == 0;
}

bool first_line(const char *rel, char *out, int max, bool *opened)
{
    char path[512];
    out[0] = '\0';
    if (opened) *opened = false;
    if (!glow_path(path, sizeof path, rel)) return false;
    FILE *f = fopen(path, "re");
    if (!f) return false;
    if (opened) *opened = true;
    char buf[256];
    bool ok = fgets(buf, max + 1 < static_cast<int>(sizeof buf) ? max + 1 : static_cast<int>(sizeof buf), f) != nullptr;
    fclose(f);
    if (!ok) return false;
    buf[strcspn(buf, "\r\n")] = '\0';
    std::size_t len = strnlen(buf, static_cast<std::size_t>(max));
    memcpy(out, buf, len);
    out[len] = '\0';
    return true;
}

int sta_count(const char *path)
{
    FILE *f = fopen(path, "re");
    if (!f) return -1;
    char line[256];
    int count = -1;
    while (fgets(line, sizeof line, f)) {
        const char *at = strstr(line, "Total user nums:");
        int n;
        if (at && sscanf(at, "Total user nums: %d", &n) == 1) {
            count = n;
            break;
        }
    }
    fclose(f);
    return count;
}

bool sta_present(const char *iface)
{
    char rel[128], path[512];
    snprintf(rel, sizeof rel, "/proc/%s/sta_info", iface);
    return glow_path(path, sizeof path, rel) && sta_count(path) > 0;
}
