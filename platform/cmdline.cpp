#include "platform/cmdline.h"

#include "rt_version.h"

#include <cstdio>
#include <cstring>

namespace platform {

const char *version() { return RT_VERSION; }

void print_version(const char *program, const char *detail)
{
    std::printf("%s %s\n", program, RT_VERSION);
    if (detail) std::printf("%s\n", detail);
}

int usage_error(const char *program, const char *arg, const char *usage_line)
{
    std::fprintf(stderr, "%s: %s '%s'\n%s\n", program, arg[0] == '-' ? "unknown option" : "unexpected argument", arg,
                 usage_line);
    return kExitUsageError;
}

int daemon_command_line(int argc, char *const *argv, const char *program, const char *summary,
                        const char *version_detail)
{
    if (argc < 2) return -1;
    char usage[96];
    std::snprintf(usage, sizeof usage, "Usage: %s [--help | --version]", program);
    if (std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s\n%s\n", usage, summary);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        print_version(program, version_detail);
        return 0;
    }
    return usage_error(program, argv[1], usage);
}

}  // namespace platform
