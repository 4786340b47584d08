// meshwatch daemon: no arguments, settings from UCI, never leaves its loop.

#include "apps/meshwatch/meshwatch.h"

#include "platform/cmdline.h"
#include "platform/uci_get.h"
#include "platform/zkuci.h"

#include <unistd.h>
#include <cerrno>
#include <ctime>

namespace {

class system_host final : public meshwatch_host {
public:
    int uci_get(const char *package, const char *section, const char *option, char *buf, std::size_t size) override
    {
        return zkuci_get(package, section, option, buf, size);
    }
    // In-process, with the command's answer (the command itself runs only
    // when uci would fold in staged changes the store does not read).
    int uci_get_status(const char *key) override { return platform::uci_get(key); }
    int sleep_precise(unsigned seconds) override
    {
        timespec ts{static_cast<time_t>(seconds), 0};
        return ::nanosleep(&ts, nullptr) == 0 ? 0 : -1;
    }
    void sleep_coarse(unsigned seconds) override { ::sleep(seconds); }
    bool local_time(std::tm &out) override
    {
        time_t now = ::time(nullptr);
        return ::localtime_r(&now, &out) != nullptr;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (int rc = platform::daemon_command_line(argc, argv, "meshwatch",
                                               "Mesh link and device-mode monitor; settings come from UCI.");
        rc >= 0)
        return rc;
    system_host host;
    meshwatch_ctx ctx;
    ctx.host = &host;
    meshwatch_init(ctx);
    for (;;) meshwatch_pass(ctx);
}
