// Service reloads owed after a commit. A writer records that a kind's reload
// is due before it commits the kind's package, and clears the record right
// before the reload starts. A restart after a crash in between finds the
// record and runs the reload then: committed settings always reach the
// service, and a reload that has started is never run again for the same
// commit. The record (one kind name a line) lives under /var/run, which a
// reboot clears; the services then start with what was committed.
#pragma once

#include <cstdint>

// In the order of an apply pass.
enum router_reload_kind : uint8_t {
    ROUTER_RELOAD_WIFI24,
    ROUTER_RELOAD_WIFI5,
    ROUTER_RELOAD_TR069,
    ROUTER_RELOAD_STUN,
    ROUTER_RELOAD_MQTT,
    ROUTER_RELOAD_KINDS,
};

inline constexpr const char *ROUTER_RELOAD_FILE = "/var/run/uplinkd.reload";

// Where the record is kept. Without a file (the default, as in the unit
// tests) it is kept in memory only.
void router_reload_set_file(const char *path);
// Before committing the kind's package: its reload is due.
void router_reload_due(router_reload_kind kind);
// Clears the kind from the record, then runs its service's reload.
void router_reload(router_reload_kind kind);
// At start, before the first session: runs every reload the record still
// holds, once each, in pass order, and logs one line for each. The number run.
int router_reload_replay();
