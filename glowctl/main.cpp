// glowctl: the LED daemon. No arguments; everything comes from UCI and the
// state files.
#include "glowctl/daemon.h"
#include "platform/cmdline.h"

#include <unistd.h>
#include <csignal>
#include <ctime>

namespace {

// SIGTERM and SIGINT end the process at once, as their default action does.
// A handler of our own is there so that the libubus backend's event loop,
// which puts its own over default ones (and then only ends itself), leaves
// them alone; it is in place before any thread starts.
void on_stop(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

int main(int argc, char **argv)
{
    if (int rc = platform::daemon_command_line(
            argc, argv, "glowctl",
            "LED daemon: status LEDs, dimming, night mode, WPS blinking; settings come from UCI.");
        rc >= 0)
        return rc;
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    daemon_state d;
    glow_read_board(d);
    glow_startup(d, true);
    for (;;) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        glow_pass(d, static_cast<int64_t>(ts.tv_sec));
        sleep(1);
    }
}
