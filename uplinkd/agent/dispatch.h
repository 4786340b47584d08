// The session's hooks and the apply scheduler run from the main loop:
// provisioning deliveries into the stores, and the passes that apply them.
#pragma once

#include <cstdint>

#include "uplinkd/router/records.h"

// Apply delay after the last provisioning delivery.
inline constexpr uint64_t AGENT_APPLY_DELAY_MS = 5000;

extern uint64_t g_omci_apply_deadline_ms;
extern uint64_t g_oam_apply_deadline_ms;

void agent_init();
// Runs the apply passes that are due (main thread, once a second).
void agent_poll();
// Drops whatever is still waiting to be applied.
void agent_shutdown();

// Configuration hook: OMCI data (6), OAM data (8), status request (11). Always 0.
int agent_cfg_update(void *arg, int subtype, const uint8_t *data, int len);
