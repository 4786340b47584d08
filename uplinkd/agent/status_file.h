// What the agent shows of itself: a syslog line for each event worth one
// (agent_log), and the status file, `key=value` lines rewritten whole when
// something changed (keys in uplinkd/README.md). Fed by the session's events
// (state-machine thread), the receive thread's frame counts, and the
// dispatcher and apply passes; the main loop writes the file.
#pragma once

#include <cstdint>

#include "uplinkd/agent/report.h"
#include "uplinkd/lldp/lldp_sm.h"

inline constexpr const char *AGENT_STATUS_FILE = "/var/run/uplinkd.status";

enum : int { AGENT_SOURCE_OMCI = 0, AGENT_SOURCE_OAM = 1 };

// The configuration kinds of an apply pass, and what the pass did with each.
enum : int {
    AGENT_KIND_WAN,
    AGENT_KIND_WIFI24,
    AGENT_KIND_WIFI5,
    AGENT_KIND_TR069,
    AGENT_KIND_STUN,
    AGENT_KIND_MQTT,
    AGENT_KIND_COUNT,
};
// The outcomes are the replies' (report.h).
enum : uint8_t {
    AGENT_PASS_NO_DATA = REPORT_PASS_NO_DATA,        // the delivery held nothing of this kind
    AGENT_PASS_UNREADABLE = REPORT_PASS_UNREADABLE,  // the router's configuration could not be read
    AGENT_PASS_UNCHANGED = REPORT_PASS_UNCHANGED,    // the router already had it
    AGENT_PASS_WRITTEN = REPORT_PASS_WRITTEN,        // written, every command succeeded
    AGENT_PASS_FAILED = REPORT_PASS_FAILED,          // written, but the writer or one of its commands failed
};
static_assert(static_cast<int>(AGENT_KIND_COUNT) == static_cast<int>(REPORT_KIND_COUNT));
struct agent_pass_report {
    uint8_t outcome[AGENT_KIND_COUNT];
    unsigned refused;  // entities of this delivery refused at the store limit
    bool no_memory;    // the pass could not run: its delivery is lost
};

// The file to keep; null or "" keeps none (the default: only the daemon has one).
void agent_status_set_file(const char *path);
// A fresh start (agent_init): nothing known, nothing counted.
void agent_status_start();
// The last words (agent_shutdown): provisioning still pending per source
// is discarded. Later events change nothing.
void agent_status_stop(bool omci_pending, bool oam_pending);

// The session's event hook (lldp_sm_register_event_hook).
void agent_status_session_event(void *arg, const lldp_sm_event *ev);
// Frames taken from the ports, and those lost before the session saw them.
void agent_status_frame_received();
void agent_status_frame_dropped();

// The apply deadline of a source; 0: nothing pending. UINT64_MAX: pending
// until the clock can be read.
void agent_status_deadline(int source, uint64_t due_ms);
// A delivery had `count` entities refused at the store limit of `limit`
// entities (`window` refused since the last apply pass).
void agent_status_refused(int source, unsigned limit, unsigned count, unsigned window);
void agent_status_pass(int source, uint64_t now_ms, const agent_pass_report &report);

// Every command the router's writers run (ow_set_command_hook): those of
// the main thread belong to the apply pass that reports next.
void agent_status_command(const char *what, int status);

// Rewrites the file when something changed since it was last written.
void agent_status_flush();

// What `ubus call uplinkd status` and `passes` show.
void agent_status_snapshot(report_status &out);
void agent_status_passes(report_passes &out);
