// Start and stop of the LLDP machinery: the receive thread and the session
// thread, with the receive ring between them.
#pragma once

#include "uplinkd/lldp/lldp_queue.h"

extern lldp_queue g_rx_q;

// Opens the ports' sockets and starts both threads on the session the
// caller has set up (lldp_sm_init, its hooks).
int lldp_start();
int lldp_stop();

void *lldp_rx_thread_main(void *arg);
void *lldp_sm_thread_main(void *arg);
