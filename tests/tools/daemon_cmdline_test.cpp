// The daemons' command line, on the real programs in the sandboxed router:
// --help and --version answer and exit 0, anything else is a usage error
// (status 2), and none of them starts the daemon: no command runs.

#include "rt_version.h"
#include "tests/sandbox/sandbox.h"
#include "uplinkd_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Daemon {
    const char *name;
    const char *path;
    const char *version_detail;  // the lines --version prints after the release
};

const Daemon kDaemons[] = {
    {"uplinkd", UPLINKD_BIN, "ONT key: " UPLINKD_KEY_DESCRIPTION "\n"},
    {"glowctl", GLOWCTL_BIN, ""},
    {"meshwatch", MESHWATCH_BIN, ""},
};

TEST(DaemonCommandLine, AnswersOrRefusesWithoutStarting)
{
    RT_SANDBOX_REQUIRE();
    rt::Sandbox sb;
    ASSERT_TRUE(sb.up());
    for (const Daemon &d : kDaemons) {
        const std::string name = d.name;
        const std::string usage = "Usage: " + name + " [--help | --version]\n";
        const struct {
            const char *arg;
            int status;
            std::string out;  // standard output, then standard error
        } cases[] = {
            {"--help", 0, usage},
            {"--version", 0, name + " " + RT_VERSION + "\n" + d.version_detail},
            {"-x", 2, name + ": unknown option '-x'\n" + usage},
            {"--helpx", 2, name + ": unknown option '--helpx'\n" + usage},
            {"start", 2, name + ": unexpected argument 'start'\n" + usage},
        };
        for (const auto &c : cases) {
            std::string out;
            // A daemon that started anyway is killed at the time limit.
            const int status = sb.exec({"sh", "-c", "\"$0\" \"$@\" 2>&1", d.path, c.arg}, &out, {}, 10000);
            EXPECT_EQ(status, c.status) << name << " " << c.arg;
            if (c.status == 0) EXPECT_EQ(out.substr(0, c.out.size()), c.out) << name << " " << c.arg;
            else EXPECT_EQ(out, c.out) << name << " " << c.arg;
        }
    }
    EXPECT_TRUE(sb.calls().empty()) << "a daemon ran a command";
}

}  // namespace
