// Every way to the usage text, and the long options: exact text on standard
// output and exit status. No lookup happens on these paths, so no namespace
// is needed.

#include "platform/runner.h"
#include "rt_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "Usage:\n"
    "\thostaddr -h\n"
    "\thostaddr [-t timeout] hostname\n"
    "\thostaddr -4 [-t timeout] hostname\n"
    "\thostaddr -6 [-t timeout] hostname\n";

struct Outcome {
    std::string out;
    int status;
};

Outcome hostaddr(const std::vector<std::string> &args)
{
    std::vector<const char *> argv{HOSTADDR_CMD};
    for (const auto &a : args) argv.push_back(a.c_str());
    platform::RunOptions opt;
    opt.capture = true;
    platform::RunResult res;
    platform::run(argv, opt, &res);
    return {res.output, res.status};
}

TEST(HostaddrUsage, EveryUsagePath)
{
    const std::vector<std::vector<std::string>> cases = {
        {},      // no host name
        {"-4"},  // options only
        {"-6", "-t", "2"},
        {"-t"},  // -t without its value, then no host name
        {"-x"},  // unknown option is reported, then no host name
        {"-h"},
        {"-h", "example.org"},  // -h wins over a host name
        {"-4", "-h", "example.org"},
        {"-t", "0", "example.org"},
        {"-t", "-3", "example.org"},
        {"-t", "abc", "example.org"},
        {"-t", "3s", "example.org"},
        {"-t", "", "example.org"},
    };
    for (const auto &args : cases) {
        Outcome r = hostaddr(args);
        EXPECT_EQ(r.status, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, kUsage) << ::testing::PrintToString(args);
    }
}

// --help and --version answer and exit 0, wherever they stand among the
// options; scripts that rely on -h's 255 keep it.
TEST(HostaddrUsage, LongOptionsExitZero)
{
    const std::string version = std::string("hostaddr ") + RT_VERSION + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, kUsage},
        {{"-4", "-t", "2", "--help", "example.org"}, kUsage},
        {{"--version"}, version},
        {{"-6", "--version"}, version},
    };
    for (const auto &c : cases) {
        Outcome r = hostaddr(c.args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
