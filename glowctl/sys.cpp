#include "glowctl/sys.h"

#include "platform/runner.h"

#include <cstdio>
#include <cstring>

namespace {
char g_root[256] = "";
}  // namespace

void glow_set_root(const char *root) { snprintf(g_root, sizeof g_root, "%s", root ? root : ""); }

bool glow_path(char *buf, std::size_t size, const char *path)
{
    int n = snprintf(buf, size, "%s%s", g_root, path);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

int run_shell(const char *command)
{
    if (!command) return -1;
    // The commands' own output goes where the daemon's goes, as with system().
    platform::RunOptions opt;
    opt.discard_stdout = false;
    opt.keep_stderr = true;
    platform::RunResult res;
    platform::run_shell(command, opt, &res);
    return res.signal ? -1 : res.status;
}

bool run_output(std::initializer_list<const char *> argv, std::string &output)
{
    output.clear();
    platform::RunOptions opt;
    opt.capture = true;
    platform::RunResult res;
    if (platform::run(argv, opt, &res) < 0) return false;
    output = std::move(res.output);
    return true;
}
