// Command-line conventions every program shares: --help and --version, and
// exit status 2 for an option it does not know.
#pragma once

namespace platform {

inline constexpr int kExitUsageError = 2;

// The release, as the build names it ("1.0.0").
const char *version();

// "<program> <release>" and a newline on standard output, then `detail`
// on a line of its own when given (what else the build put in).
void print_version(const char *program, const char *detail = nullptr);

// "<program>: unknown option 'ARG'" (or "unexpected argument" when ARG is
// not an option) and the usage line on standard error; returns
// kExitUsageError.
int usage_error(const char *program, const char *arg, const char *usage_line);

// The daemons take no arguments. Returns -1 when none is given (start);
// otherwise handles --help (usage on standard output) and --version, both
// exit 0, or reports anything else as a usage error, and returns the status
// to exit with. The first argument decides. `version_detail` goes to
// print_version.
int daemon_command_line(int argc, char *const *argv, const char *program, const char *summary,
                        const char *version_detail = nullptr);

}  // namespace platform
