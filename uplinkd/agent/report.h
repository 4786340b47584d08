// What the agent tells about itself on the bus (`status`, `ports`,
// `passes`) and in the status file, built from plain snapshot records: the
// daemon takes the snapshots under its locks, the builders only format, and
// the same builder feeds the bus reply (JSON on the host bus, a ubus message
// on the router) and the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bus/reply_writer.h"

struct bus_reply;

// The status file's form of a reply: `key=value` lines under a prefix,
// nested names joined with '.', array entries numbered from 0:
// "uplinkd.status.session.state=idle". Control characters in values become
// '?', so every value stays on its line. Write through `reply` after
// report_keyvalue_begin; the text is appended to `out`.
struct report_keyvalue {
    std::string *out;
    char path[96];  // NUL-terminated; a name that does not fit is cut
    std::size_t len;
    struct level {
        std::size_t len;  // path length before the level's name
        unsigned next;    // the number of the next array entry
    };
    level levels[8];
    int depth;
};
void report_keyvalue_begin(bus_reply *reply, report_keyvalue *kv, std::string &out, const char *prefix);

// The moment a reply is built, on both clocks: monotonic times of the
// records are shown as wall-clock time and as seconds since boot.
struct report_clock {
    uint64_t mono_ms;
    int64_t wall_ms;
};
report_clock report_clock_now();
// "2026-12-13T14:05:01Z" for the monotonic time `ms`.
void report_iso_time(const report_clock &clock, uint64_t ms, char (&out)[24]);

enum : uint8_t { REPORT_SESSION_IDLE, REPORT_SESSION_CHALLENGED, REPORT_SESSION_AUTHENTICATED, REPORT_SESSION_STOPPED };
inline constexpr uint64_t REPORT_UNTIMED = UINT64_MAX;  // pending until the clock can be read

// The ONT as its last LLDPDU showed it. Texts are valid UTF-8 (the frame's
// bytes scrubbed): they come from outside and are shown as they came.
struct report_ont {
    uint64_t last_ms;  // 0: not heard yet
    char port[16];
    char mac[18];
    uint8_t chassis_subtype;
    uint8_t port_subtype;
    char chassis_id[256];
    char port_id[256];
    bool has_system_name;
    bool has_system_desc;
    char system_name[256];
    char system_desc[256];
    uint16_t ttl;
};
// The shown form of a chassis or port id: a MAC address as "aa:bb:..", a
// text as itself, anything else as hex digits.
void report_id_text(bool chassis, uint8_t subtype, const uint8_t *value, std::size_t len, char (&out)[256]);

struct report_auth_event {
    uint64_t ms;  // 0: none yet
    const char *reason;
    char port[16];
    char mac[18];
};

struct report_status {
    uint8_t session;
    char port[16];
    char mac[18];
    uint64_t authenticated_ms;
    uint64_t ended_ms;
    const char *end_reason;
    report_ont ont;
    report_auth_event auth_ok;
    report_auth_event auth_failed;
    uint32_t auth_ok_count;
    uint32_t auth_failed_count;
    uint64_t due_ms[2];  // OMCI, OAM; 0: nothing pending
    const char *version;
    bool development_key;
};

inline constexpr int REPORT_PORTS_MAX = 8;
struct report_port {
    char name[16];
    bool exists;
    bool link_up;
    uint64_t received;
    uint64_t sent;
    uint64_t dropped;
    uint64_t malformed;
};
struct report_ports {
    int count;
    report_port port[REPORT_PORTS_MAX];
};

// What one apply pass did with each configuration kind, as the status file
// has always told it.
enum : int { REPORT_KIND_COUNT = 6 };
enum : uint8_t {
    REPORT_PASS_NO_DATA,
    REPORT_PASS_UNREADABLE,
    REPORT_PASS_UNCHANGED,
    REPORT_PASS_WRITTEN,
    REPORT_PASS_FAILED,
};
inline constexpr int REPORT_PASSES = 8;
inline constexpr int REPORT_PASS_COMMANDS = 16;
struct report_command {
    char what[96];  // as the log names it: never a document, key or password
    int status;     // the runner's: exit code, -1 not run, 128+N killed by signal N
};
struct report_pass {
    uint64_t ms;
    uint8_t source;  // 0 OMCI, 1 OAM
    uint8_t outcome[REPORT_KIND_COUNT];
    bool no_memory;
    unsigned refused;
    uint8_t commands;        // kept in `command`
    uint16_t commands_lost;  // run after the table was full
    report_command command[REPORT_PASS_COMMANDS];
};
// The last passes, a ring: the newest is pass[(total - 1) % REPORT_PASSES].
struct report_passes {
    unsigned total;
    report_pass pass[REPORT_PASSES];
};

// The status file leaves out what only grows with time (ages, time left):
// it is rewritten only when something changed.
enum class report_for { bus, file };

// Each writes the members of one reply; times are shown on both clocks, in
// whole seconds.
void report_status_build(bus_reply *out, const report_status &s, const report_clock &clock,
                         report_for use = report_for::bus);
void report_ports_build(bus_reply *out, const report_ports &p);
void report_passes_build(bus_reply *out, const report_passes &p, const report_clock &clock);

// The pass's result in one word: "written", "failed", "unchanged",
// "unreadable", "empty", "no-memory".
const char *report_pass_result(const uint8_t (&outcome)[REPORT_KIND_COUNT], bool no_memory);
extern const char *const report_kind_name[REPORT_KIND_COUNT];
// "omci", "oam": the sources' keys in the replies and the file.
extern const char *const report_source_key[2];
// "idle", "challenged", "authenticated", "stopped".
extern const char *const report_session_name[4];
// The outcomes a pass names, in the order the log, the file and the reply
// list them.
struct report_outcome_word {
    uint8_t outcome;
    const char *word;
};
extern const report_outcome_word report_outcome_words[4];
