// uplinkd: the LLDP agent between the router and the ONT.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/cmdline.h"
#include "uplinkd/agent/dispatch.h"
#include "uplinkd/agent/status_file.h"
#include "uplinkd/daemon/bus_object.h"
#include "uplinkd/daemon/lldp_api.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/port/device_api.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/reload.h"
#include "uplinkd_key.h"

namespace {

volatile sig_atomic_t g_stop = 0;

volatile sig_atomic_t g_reload = 0;

void on_signal(int) { g_stop = 1; }
void on_reload(int) { g_reload = 1; }

// The watched ports from /etc/config/uplinkd. A file that cannot be read
// leaves a running agent's ports as they are.
void load_ports(bool at_start)
{
    port_list ports;
    char note[192];
    const port_config_status st = port_config_read(ports, note);
    if (note[0]) agent_log(LOG_WARNING, "%s", note);
    if (st == port_config_status::broken && !at_start) {
        agent_log(LOG_WARNING, "ports unchanged");
        return;
    }
    lldp_dev_set_ports(ports);
    char names[PORT_CONFIG_MAX * PORT_NAME_SIZE] = "";
    for (int i = 0; i < ports.count; ++i) {
        if (i) std::strcat(names, " ");
        std::strcat(names, ports.name[i]);
    }
    agent_log(LOG_NOTICE, "listening for the ONT on %s", names);
}

}  // namespace

int main(int argc, char **argv)
{
    if (int rc = platform::daemon_command_line(argc, argv, "uplinkd",
                                               "LLDP agent towards the ONT; settings come from UCI, procd starts it.",
                                               "ONT key: " UPLINKD_KEY_DESCRIPTION);
        rc >= 0)
        return rc;
    g_stop = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the signal must cut the sleep short
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = on_reload;  // procd's reload: the ports are read again
    sigaction(SIGHUP, &sa, nullptr);
    // Blocked from the check of g_stop until the wait, so a signal in
    // between still ends the wait at once. The worker threads inherit the
    // block and leave both signals to this thread.
    sigset_t stop_sigs;
    sigset_t wait_mask;
    sigemptyset(&stop_sigs);
    sigaddset(&stop_sigs, SIGINT);
    sigaddset(&stop_sigs, SIGTERM);
    sigaddset(&stop_sigs, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop_sigs, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    sigdelset(&wait_mask, SIGTERM);
    sigdelset(&wait_mask, SIGHUP);

    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    agent_log_open();
    agent_status_set_file(AGENT_STATUS_FILE);
    // Reloads a crash left owed run before the first session; their commands
    // must not inherit the signal block.
    router_reload_set_file(ROUTER_RELOAD_FILE);
    pthread_sigmask(SIG_UNBLOCK, &stop_sigs, nullptr);
    router_reload_replay();
    pthread_sigmask(SIG_BLOCK, &stop_sigs, nullptr);
    load_ports(true);

    // The session and its hooks stand before the threads that feed it start:
    // the first frame already finds them.
    lldp_sm_init(lldp_sm_get_ctx());
    agent_init();
    ow_set_command_hook(agent_status_command);
    if (lldp_start() != 0) {
        std::printf("uplinkd: lldp_start failed\n");
        agent_shutdown();
        return 1;
    }
    if (!uplinkd_bus_start()) agent_log(LOG_ERR, "ubus object uplinkd: no thread");
#if UPLINKD_KEY_IS_DEVELOPMENT
    // At every start, where the image's log shows it: any ONT that knows the
    // published key is accepted.
    agent_log(LOG_WARNING, "running on the public development key; build the image with its own ONT key");
#endif
    std::printf("uplinkd: lldp started (pid %d)\n", static_cast<int>(getpid()));

    while (!g_stop) {
        if (g_reload) {
            g_reload = 0;
            load_ports(false);
        }
        // Open during the poll, whose commands must not inherit the block.
        pthread_sigmask(SIG_UNBLOCK, &stop_sigs, nullptr);
        agent_poll();
        pthread_sigmask(SIG_BLOCK, &stop_sigs, nullptr);
        if (g_stop) break;
        const timespec second{1, 0};
        ppoll(nullptr, 0, &second, &wait_mask);
    }

    agent_shutdown();
    lldp_stop();
    std::printf("uplinkd: stopped\n");
    return 0;
}
