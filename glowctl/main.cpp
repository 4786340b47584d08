// glowctl: the LED daemon. No arguments; everything comes from UCI and the
// state files. SIGTERM and SIGINT end it between two passes.
#include "glowctl/daemon.h"

#include <pthread.h>
#include <csignal>
#include <ctime>

namespace {

// Never runs: the signals stay blocked and the loop takes them with
// sigtimedwait. Being there keeps uloop from installing handlers of its own.
void on_stop(int) {}

}  // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    // Before any thread starts, so every thread inherits the block and only the
    // loop below receives them; children get a clean mask from the runner.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    daemon_state d;
    glow_read_board(d);
    glow_startup(d, true);
    for (;;) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        glow_pass(d, static_cast<int64_t>(ts.tv_sec));
        const timespec pause{1, 0};
        if (sigtimedwait(&stop, nullptr, &pause) > 0) return 0;
    }
}
