#include "uplinkd/agent/status_file.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/fixed_text.h"
#include "rt_version.h"
#include "uplinkd/lldp/lldp_parse.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/port/device_api.h"
#include "uplinkd_key.h"

namespace {

constexpr const char *kSourceName[] = {"OMCI", "OAM"};

struct Reason {
    const char *key;   // in the status file
    const char *text;  // in the log
};
Reason reason(int why)
{
    switch (why) {
    case LLDP_SM_WHY_BAD_RESPONSE: return {"wrong-response", "wrong response"};
    case LLDP_SM_WHY_NO_RESPONSE: return {"no-response", "challenge not answered in time"};
    case LLDP_SM_WHY_PEER_FAILURE: return {"peer-failure", "the peer reported a failure"};
    case LLDP_SM_WHY_NO_SESSION: return {"no-session", "keep-alive without a session"};
    case LLDP_SM_WHY_TIMEOUT: return {"timeout", "nothing from the peer in time"};
    default: return {"", "unknown"};
    }
}

struct State {
    uint8_t session = REPORT_SESSION_IDLE;
    char port[32] = {};
    char mac[18] = {};
    uint64_t auth_ms = 0;  // the last authentication; 0: none yet
    uint64_t ended_ms = 0;
    const char *end_reason;  // null: none (zero-initialised state stays out of the image)
    uint64_t due[2] = {};
    unsigned refused[2] = {};  // since the start
    bool has_pass = false;
    int pass_source = 0;
    uint64_t pass_ms = 0;
    agent_pass_report pass{};
    report_ont ont{};
    report_auth_event auth_ok{};
    report_auth_event auth_failed{};
    uint32_t auth_ok_count = 0;
    uint32_t auth_failed_count = 0;
};

// The commands of the apply pass now running, main thread only; the pass's
// report takes them.
struct Commands {
    uint8_t n = 0;
    uint16_t lost = 0;
    report_command cmd[REPORT_PASS_COMMANDS];
};

std::mutex g_lock;
State g_state;
report_passes g_passes;  // under g_lock
Commands g_commands;
pthread_t g_main_thread;
char g_path[128] = {};
std::atomic<uint64_t> g_received{0};
std::atomic<uint64_t> g_dropped{0};
// Bumped by every change; the file is rewritten when it moved.
std::atomic<unsigned> g_changes{0};
unsigned g_written = 0;
bool g_ever_written = false;
// The ports as the file last showed them: they change without a word to
// this module (a port comes or goes, a link moves, a reply is counted).
report_ports g_ports_written;

void changed() { g_changes.fetch_add(1); }

void mac_text(const uint8_t *mac, char (&out)[18])
{
    if (mac == nullptr) {
        out[0] = '\0';
        return;
    }
    std::snprintf(out, sizeof out, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// Text built in a fixed buffer: everything the agent shows is short, and a
// line or file cut at its end is still readable.
struct Text {
    char buf[1024];
    std::size_t n = 0;

    Text() { buf[0] = '\0'; }
    __attribute__((format(printf, 2, 3))) void add(const char *fmt, ...)
    {
        if (n + 1 >= sizeof buf) return;
        va_list ap;
        va_start(ap, fmt);
        const int w = std::vsnprintf(buf + n, sizeof buf - n, fmt, ap);
        va_end(ap);
        if (w > 0) n = std::min(n + static_cast<std::size_t>(w), sizeof buf - 1);
    }
};

// Seconds since boot with milliseconds, as /proc/uptime counts; nothing for none.
void add_seconds(Text &t, uint64_t ms)
{
    if (ms == REPORT_UNTIMED) t.add("unknown");
    else if (ms != 0) t.add("%" PRIu64 ".%03u", ms / 1000, static_cast<unsigned>(ms % 1000));
}

// The kinds of the pass with that outcome, "wan,tr069"; false when none.
bool add_kinds(Text &t, const agent_pass_report &r, uint8_t outcome, const char *sep)
{
    bool any = false;
    for (int k = 0; k < AGENT_KIND_COUNT; ++k) {
        if (r.outcome[k] != outcome) continue;
        t.add("%s%s", any ? sep : "", report_kind_name[k]);
        any = true;
    }
    return any;
}

void log_pass(int source, const agent_pass_report &r)
{
    const char *src = kSourceName[source];
    if (r.no_memory) {
        agent_log(LOG_ERR, "%s apply pass: out of memory, delivery dropped", src);
        return;
    }
    Text line;
    for (const auto &o : report_outcome_words) {
        if (std::none_of(r.outcome, r.outcome + AGENT_KIND_COUNT, [&](uint8_t v) { return v == o.outcome; })) continue;
        line.add("%s%s ", line.n ? "; " : "", o.word);
        add_kinds(line, r, o.outcome, ", ");
    }
    if (line.n == 0) line.add("nothing to apply");
    if (r.refused) line.add("; %u entities refused at the store limit", r.refused);
    const char *result = report_pass_result(r.outcome, r.no_memory);
    const int priority = std::strcmp(result, "failed") == 0                    ? LOG_ERR
                         : std::strcmp(result, "unreadable") == 0 || r.refused ? LOG_WARNING
                                                                               : LOG_NOTICE;
    agent_log(priority, "%s apply pass: %s", src, line.buf);
}

void render(Text &t, const State &s, uint64_t received, uint64_t dropped)
{
    t.add("uplinkd.pid=%ld\n", static_cast<long>(getpid()));
    t.add("uplinkd.session.state=%s\n", report_session_name[s.session]);
    t.add("uplinkd.session.port=%s\n", s.port);
    t.add("uplinkd.session.mac=%s\n", s.mac);
    t.add("uplinkd.session.authenticated=");
    add_seconds(t, s.auth_ms);
    t.add("\nuplinkd.session.ended=");
    add_seconds(t, s.ended_ms);
    t.add("\nuplinkd.session.end_reason=%s\n", s.end_reason ? s.end_reason : "");
    for (int src = 0; src < 2; ++src) {
        t.add("uplinkd.%s.apply_due=", report_source_key[src]);
        add_seconds(t, s.due[src]);
        t.add("\nuplinkd.%s.refused=%u\n", report_source_key[src], s.refused[src]);
    }
    t.add("uplinkd.apply.time=");
    if (s.has_pass) add_seconds(t, s.pass_ms);
    t.add("\nuplinkd.apply.source=%s\n", s.has_pass ? report_source_key[s.pass_source] : "");
    t.add("uplinkd.apply.result=%s\n", s.has_pass ? report_pass_result(s.pass.outcome, s.pass.no_memory) : "");
    for (const auto &o : report_outcome_words) {
        t.add("uplinkd.apply.%s=", o.word);
        if (s.has_pass) add_kinds(t, s.pass, o.outcome, ",");
        t.add("\n");
    }
    t.add("uplinkd.frames.received=%" PRIu64 "\n", received);
    t.add("uplinkd.frames.dropped=%" PRIu64 "\n", dropped);
}

void snapshot(const State &s, report_status &out)
{
    out = report_status{};
    out.session = s.session;
    platform::fixed_copy(out.port, s.port);
    platform::fixed_copy(out.mac, s.mac);
    out.authenticated_ms = s.auth_ms;
    out.ended_ms = s.ended_ms;
    out.end_reason = s.end_reason ? s.end_reason : "";
    out.ont = s.ont;
    out.auth_ok = s.auth_ok;
    out.auth_failed = s.auth_failed;
    out.auth_ok_count = s.auth_ok_count;
    out.auth_failed_count = s.auth_failed_count;
    out.due_ms[0] = s.due[0];
    out.due_ms[1] = s.due[1];
    out.version = RT_VERSION;
    out.development_key = UPLINKD_KEY_IS_DEVELOPMENT != 0;
}

// The three replies of the bus, in the file's form.
void render_replies(std::string &text, const State &s, const report_ports &ports)
{
    const report_clock clock = report_clock_now();
    bus_reply r;
    report_keyvalue kv;
    report_status st;
    snapshot(s, st);
    report_keyvalue_begin(&r, &kv, text, "uplinkd.status");
    report_status_build(&r, st, clock, report_for::file);
    bus_reply_finish(&r);
    report_keyvalue_begin(&r, &kv, text, "uplinkd");
    report_ports_build(&r, ports);
    report_passes_build(&r, g_passes, clock);
    bus_reply_finish(&r);
}

// The ONT's identity from one of its LLDPDUs.
void take_identity(report_ont &o, const lldp_info &info, const char *port, const char (&mac)[18])
{
    platform::fixed_copy(o.port, port);
    platform::fixed_copy(o.mac, mac);
    o.chassis_subtype = info.chassis_id.subtype;
    report_id_text(true, info.chassis_id.subtype, info.chassis_id.value,
                   info.chassis_id.hdr.length ? info.chassis_id.hdr.length - 1u : 0u, o.chassis_id);
    o.port_subtype = info.port_id.subtype;
    report_id_text(false, info.port_id.subtype, info.port_id.value,
                   info.port_id.hdr.length ? info.port_id.hdr.length - 1u : 0u, o.port_id);
    o.has_system_name = info.system_name && info.system_name->text;
    platform::utf8_scrub(o.system_name, sizeof o.system_name, o.has_system_name ? info.system_name->text : "");
    o.has_system_desc = info.system_desc && info.system_desc->text;
    platform::utf8_scrub(o.system_desc, sizeof o.system_desc, o.has_system_desc ? info.system_desc->text : "");
    o.ttl = info.ttl.seconds;
    o.last_ms = lldp_dev_now_ms();
}

}  // namespace

void agent_status_set_file(const char *path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A path that does not fit is no file at all, rather than another one.
    if (path == nullptr || std::strlen(path) >= sizeof g_path) g_path[0] = '\0';
    else platform::fixed_copy(g_path, path);
    g_ever_written = false;
}

void agent_status_start()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_state = State{};
        g_passes.total = 0;
    }
    g_commands = Commands{};
    g_main_thread = pthread_self();
    g_received.store(0);
    g_dropped.store(0);
    changed();
    agent_log(LOG_NOTICE, "started");
}

void agent_status_stop(bool omci_pending, bool oam_pending)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_state.session == REPORT_SESSION_STOPPED) return;
        g_state.session = REPORT_SESSION_STOPPED;
        g_state.due[0] = g_state.due[1] = 0;
    }
    changed();
    if (omci_pending || oam_pending)
        agent_log(LOG_NOTICE, "stopped; pending %s provisioning discarded",
                  omci_pending && oam_pending ? "OMCI and OAM"
                  : omci_pending              ? "OMCI"
                                              : "OAM");
    else agent_log(LOG_NOTICE, "stopped");
}

void agent_status_session_event(void *, const lldp_sm_event *ev)
{
    if (ev == nullptr) return;
    if (ev->kind == LLDP_SM_EV_DROPPED) {
        agent_status_frame_dropped();
        lldp_dev_count(ev->ifname, ev->reason == LLDP_SM_WHY_MALFORMED ? LLDP_DEV_MALFORMED : LLDP_DEV_DROPPED);
        return;
    }
    char mac[18];
    mac_text(ev->mac, mac);
    const char *port = ev->ifname ? ev->ifname : "";
    const Reason why = reason(ev->reason);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        State &s = g_state;
        if (s.session == REPORT_SESSION_STOPPED) return;
        switch (ev->kind) {
        case LLDP_SM_EV_CHALLENGED:
            if (s.session == REPORT_SESSION_AUTHENTICATED) return;
            s.session = REPORT_SESSION_CHALLENGED;
            break;
        case LLDP_SM_EV_HEARD:
            if (ev->info == nullptr) return;
            take_identity(s.ont, *ev->info, port, mac);
            break;
        case LLDP_SM_EV_AUTH_OK:
            s.session = REPORT_SESSION_AUTHENTICATED;
            platform::fixed_copy(s.port, port);
            platform::fixed_copy(s.mac, mac);
            s.auth_ms = lldp_dev_now_ms();
            s.auth_ok = {s.auth_ms, "answered-challenge", {}, {}};
            platform::fixed_copy(s.auth_ok.port, port);
            platform::fixed_copy(s.auth_ok.mac, mac);
            ++s.auth_ok_count;
            break;
        case LLDP_SM_EV_AUTH_FAILED:
            if (s.session == REPORT_SESSION_AUTHENTICATED) return;
            // The attempt ended as a session ends: the bench sees when and why.
            s.session = REPORT_SESSION_IDLE;
            s.ended_ms = lldp_dev_now_ms();
            s.end_reason = why.key;
            s.auth_failed = {s.ended_ms, why.key, {}, {}};
            platform::fixed_copy(s.auth_failed.port, port);
            platform::fixed_copy(s.auth_failed.mac, mac);
            ++s.auth_failed_count;
            break;
        case LLDP_SM_EV_SESSION_ENDED:
            s.session = REPORT_SESSION_IDLE;
            s.port[0] = s.mac[0] = '\0';
            s.ended_ms = lldp_dev_now_ms();
            s.end_reason = why.key;
            break;
        default: return;
        }
    }
    changed();
    switch (ev->kind) {
    case LLDP_SM_EV_AUTH_OK:
        agent_log_limited(AGENT_LOG_AUTH_OK, LOG_NOTICE, "ONT authenticated on %s, peer %s", port, mac);
        break;
    case LLDP_SM_EV_AUTH_FAILED:
        agent_log_limited(AGENT_LOG_AUTH_FAILED, LOG_WARNING, "ONT authentication failed on %s, peer %s: %s", port,
                          mac[0] ? mac : "unknown", why.text);
        break;
    case LLDP_SM_EV_SESSION_ENDED:
        agent_log_limited(AGENT_LOG_SESSION_ENDED, LOG_NOTICE, "session with %s on %s ended: %s", mac, port, why.text);
        break;
    default: break;
    }
}

void agent_status_frame_received()
{
    g_received.fetch_add(1);
    changed();
}

void agent_status_frame_dropped()
{
    g_dropped.fetch_add(1);
    changed();
}

void agent_status_deadline(int source, uint64_t due_ms)
{
    if (source != AGENT_SOURCE_OMCI && source != AGENT_SOURCE_OAM) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_state.session == REPORT_SESSION_STOPPED || g_state.due[source] == due_ms) return;
        g_state.due[source] = due_ms;
    }
    changed();
}

void agent_status_refused(int source, unsigned limit, unsigned count, unsigned window)
{
    if (source != AGENT_SOURCE_OMCI && source != AGENT_SOURCE_OAM) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_state.refused[source] += count;
    }
    changed();
    agent_log_limited(AGENT_LOG_STORE_FULL, LOG_WARNING,
                      "%s delivery refused: the store holds its %u entities; %u refused since the last apply pass",
                      kSourceName[source], limit, window);
}

void agent_status_pass(int source, uint64_t now_ms, const agent_pass_report &report)
{
    if (source != AGENT_SOURCE_OMCI && source != AGENT_SOURCE_OAM) return;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_state.has_pass = true;
        g_state.pass_source = source;
        g_state.pass_ms = now_ms;
        g_state.pass = report;
        report_pass &p = g_passes.pass[g_passes.total++ % REPORT_PASSES];
        p.ms = now_ms;
        p.source = static_cast<uint8_t>(source);
        std::memcpy(p.outcome, report.outcome, sizeof p.outcome);
        p.no_memory = report.no_memory;
        p.refused = report.refused;
        p.commands = g_commands.n;
        p.commands_lost = g_commands.lost;
        std::memcpy(p.command, g_commands.cmd, sizeof p.command);
    }
    g_commands = Commands{};
    changed();
    log_pass(source, report);
}

void agent_status_command(const char *what, int status)
{
    if (what == nullptr || !pthread_equal(pthread_self(), g_main_thread)) return;
    Commands &c = g_commands;
    if (c.n == REPORT_PASS_COMMANDS) {
        if (c.lost < UINT16_MAX) ++c.lost;
        return;
    }
    platform::fixed_copy(c.cmd[c.n].what, what);
    c.cmd[c.n++].status = status;
}

void agent_status_snapshot(report_status &out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    snapshot(g_state, out);
}

void agent_status_passes(report_passes &out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    out = g_passes;
}

void agent_status_flush()
{
    char path[128];
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_path[0] == '\0') return;
        platform::fixed_copy(path, g_path);
    }
    // Read outside the lock: it asks the kernel about every port. Zeroed
    // first, so that the comparison sees only what was filled in.
    report_ports ports;
    std::memset(&ports, 0, sizeof ports);
    lldp_dev_ports_report(ports);
    Text text;
    std::string out;
    unsigned mark;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        mark = g_changes.load();
        if (g_ever_written && mark == g_written && std::memcmp(&ports, &g_ports_written, sizeof ports) == 0) return;
        render(text, g_state, g_received.load(), g_dropped.load());
        out.assign(text.buf, text.n);
        render_replies(out, g_state, ports);
    }
    // Only the main thread writes: the temporary name is safe.
    if (!platform::write_file_atomic(path, out)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_written = mark;
    std::memcpy(&g_ports_written, &ports, sizeof ports);
    g_ever_written = true;
}
