#include "uplinkd/agent/report.h"

#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/fixed_text.h"

const char *const report_session_name[4] = {"idle", "challenged", "authenticated", "stopped"};
const char *const report_kind_name[REPORT_KIND_COUNT] = {"wan", "wifi-2.4g", "wifi-5g", "tr069", "stun", "mqtt"};
const report_outcome_word report_outcome_words[4] = {{REPORT_PASS_WRITTEN, "written"},
                                                     {REPORT_PASS_FAILED, "failed"},
                                                     {REPORT_PASS_UNCHANGED, "unchanged"},
                                                     {REPORT_PASS_UNREADABLE, "unreadable"}};

const char *const report_source_key[2] = {"omci", "oam"};

namespace {

// ---------------------------------------------------------------- key=value

// Appends ".name", or ".N" for the next entry of the array being written.
void kv_step(report_keyvalue &kv, const char *name)
{
    const int w = name ? std::snprintf(kv.path + kv.len, sizeof kv.path - kv.len, ".%s", name)
                  : kv.depth > 0
                      ? std::snprintf(kv.path + kv.len, sizeof kv.path - kv.len, ".%u", kv.levels[kv.depth - 1].next++)
                      : 0;
    if (w > 0) kv.len = std::min(kv.len + static_cast<std::size_t>(w), sizeof kv.path - 1);
}

void kv_key(report_keyvalue &kv, const char *name)
{
    const std::size_t len = kv.len;
    kv_step(kv, name);
    kv.out->append(kv.path, kv.len).push_back('=');
    kv.len = len;
    kv.path[len] = '\0';
}

int kv_value(void *impl, const char *name, bus_value_kind kind, int64_t i, const char *s)
{
    report_keyvalue &kv = *static_cast<report_keyvalue *>(impl);
    kv_key(kv, name);
    std::string &out = *kv.out;
    if (kind == BUS_VALUE_STRING) {
        for (const char *p = s; *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            out += c < 0x20 || c == 0x7f ? '?' : *p;
        }
    } else {
        char n[24];
        std::snprintf(n, sizeof n, "%" PRId64, i);
        out += n;
    }
    out += '\n';
    return 0;
}

int kv_open(void *impl, const char *name, int)
{
    report_keyvalue &kv = *static_cast<report_keyvalue *>(impl);
    if (kv.depth >= static_cast<int>(sizeof kv.levels / sizeof kv.levels[0])) return -1;
    const std::size_t len = kv.len;
    kv_step(kv, name);
    kv.levels[kv.depth++] = {len, 0};
    return 0;
}

int kv_close(void *impl)
{
    report_keyvalue &kv = *static_cast<report_keyvalue *>(impl);
    if (kv.depth == 0) return -1;
    kv.len = kv.levels[--kv.depth].len;
    kv.path[kv.len] = '\0';
    return 0;
}

}  // namespace

void report_keyvalue_begin(bus_reply *reply, report_keyvalue *kv, std::string &out, const char *prefix)
{
    static const bus_reply_ops kOps = {kv_value, kv_open, kv_close};
    kv->out = &out;
    kv->len = platform::fixed_copy(kv->path, prefix ? prefix : "");
    kv->depth = 0;
    bus_reply_init(reply, &kOps, kv);
}

// ---------------------------------------------------------------- clocks

report_clock report_clock_now()
{
    timespec mono{}, wall{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    return {static_cast<uint64_t>(mono.tv_sec) * 1000u + static_cast<uint64_t>(mono.tv_nsec) / 1000000u,
            static_cast<int64_t>(wall.tv_sec) * 1000 + wall.tv_nsec / 1000000};
}

void report_iso_time(const report_clock &clock, uint64_t ms, char (&out)[24])
{
    const int64_t wall_ms = clock.wall_ms - static_cast<int64_t>(clock.mono_ms - ms);
    const time_t secs = static_cast<time_t>((wall_ms - (wall_ms % 1000 + 1000) % 1000) / 1000);
    tm t{};
    if (gmtime_r(&secs, &t) == nullptr) {
        out[0] = '\0';
        return;
    }
    if (strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &t) == 0) out[0] = '\0';
}

// ---------------------------------------------------------------- ids

void report_id_text(bool chassis, uint8_t subtype, const uint8_t *value, std::size_t len, char (&out)[256])
{
    out[0] = '\0';
    if (value == nullptr || len == 0) return;
    // Chassis id subtype 4 and port id subtype 3 are MAC addresses.
    const bool mac = len == 6 && subtype == (chassis ? 4 : 3);
    bool printable = !mac;
    for (std::size_t i = 0; printable && i < len; ++i) printable = value[i] >= 0x20 && value[i] < 0x7f;
    if (printable) {
        platform::fixed_copy(out, std::string_view(reinterpret_cast<const char *>(value), len));
        return;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < len && n + 3 < sizeof out; ++i)
        n += static_cast<std::size_t>(
            std::snprintf(out + n, sizeof out - n, mac && i ? ":%02x" : "%02x", static_cast<unsigned>(value[i])));
}

// ---------------------------------------------------------------- builders

namespace {

// A time as both clocks show it; nothing for none.
void time_member(bus_reply *out, const char *name, uint64_t ms, const report_clock &clock)
{
    if (ms == 0 || ms == REPORT_UNTIMED) return;
    char iso[24];
    report_iso_time(clock, ms, iso);
    bus_reply_open_table(out, name);
    bus_reply_string(out, "time", iso);
    bus_reply_int64(out, "uptime", static_cast<int64_t>(ms / 1000));
    bus_reply_close(out);
}

void auth_event(bus_reply *out, const char *name, const report_auth_event &e, uint32_t count, const report_clock &clock)
{
    bus_reply_open_table(out, name);
    bus_reply_int64(out, "count", count);
    if (e.ms != 0) {
        time_member(out, "at", e.ms, clock);
        bus_reply_string(out, "reason", e.reason ? e.reason : "");
        bus_reply_string(out, "port", e.port);
        if (e.mac[0]) bus_reply_string(out, "peer", e.mac);
    }
    bus_reply_close(out);
}

int64_t secs_between(uint64_t from_ms, uint64_t to_ms)
{
    return to_ms > from_ms ? static_cast<int64_t>((to_ms - from_ms) / 1000) : 0;
}

}  // namespace

void report_status_build(bus_reply *out, const report_status &s, const report_clock &clock, report_for use)
{
    const bool bus = use == report_for::bus;
    bus_reply_open_table(out, "session");
    bus_reply_string(out, "state", report_session_name[s.session < 4 ? s.session : 0]);
    if (s.port[0]) bus_reply_string(out, "port", s.port);
    if (s.mac[0]) bus_reply_string(out, "peer", s.mac);
    time_member(out, "authenticated", s.authenticated_ms, clock);
    time_member(out, "ended", s.ended_ms, clock);
    if (s.ended_ms != 0) bus_reply_string(out, "end_reason", s.end_reason);
    bus_reply_close(out);

    const report_ont &o = s.ont;
    bus_reply_open_table(out, "ont");
    bus_reply_bool(out, "heard", o.last_ms != 0);
    if (o.last_ms != 0) {
        bus_reply_string(out, "port", o.port);
        bus_reply_string(out, "mac", o.mac);
        bus_reply_string(out, "chassis_id", o.chassis_id);
        bus_reply_int64(out, "chassis_id_subtype", o.chassis_subtype);
        bus_reply_string(out, "port_id", o.port_id);
        bus_reply_int64(out, "port_id_subtype", o.port_subtype);
        if (o.has_system_name) bus_reply_string(out, "system_name", o.system_name);
        if (o.has_system_desc) bus_reply_string(out, "system_description", o.system_desc);
        bus_reply_int64(out, "ttl", o.ttl);
        time_member(out, "last_frame", o.last_ms, clock);
        if (bus) bus_reply_int64(out, "age", secs_between(o.last_ms, clock.mono_ms));
    }
    bus_reply_close(out);

    bus_reply_open_table(out, "auth");
    auth_event(out, "succeeded", s.auth_ok, s.auth_ok_count, clock);
    auth_event(out, "failed", s.auth_failed, s.auth_failed_count, clock);
    bus_reply_close(out);

    bus_reply_open_table(out, "apply");
    for (int src = 0; src < 2; ++src) {
        const uint64_t due = s.due_ms[src];
        bus_reply_open_table(out, report_source_key[src]);
        bus_reply_bool(out, "pending", due != 0);
        time_member(out, "due", due, clock);
        if (bus && due != 0 && due != REPORT_UNTIMED) bus_reply_int64(out, "in", secs_between(clock.mono_ms, due));
        bus_reply_close(out);
    }
    bus_reply_close(out);

    bus_reply_open_table(out, "build");
    bus_reply_string(out, "version", s.version);
    bus_reply_bool(out, "development_key", s.development_key);
    bus_reply_close(out);
}

void report_ports_build(bus_reply *out, const report_ports &p)
{
    bus_reply_open_array(out, "ports");
    for (int i = 0; i < p.count && i < REPORT_PORTS_MAX; ++i) {
        const report_port &port = p.port[i];
        bus_reply_open_table(out, nullptr);
        bus_reply_string(out, "name", port.name);
        bus_reply_bool(out, "exists", port.exists);
        bus_reply_string(out, "link", !port.exists ? "absent" : port.link_up ? "up" : "down");
        bus_reply_int64(out, "received", static_cast<int64_t>(port.received));
        bus_reply_int64(out, "sent", static_cast<int64_t>(port.sent));
        bus_reply_int64(out, "dropped", static_cast<int64_t>(port.dropped));
        bus_reply_int64(out, "malformed", static_cast<int64_t>(port.malformed));
        bus_reply_close(out);
    }
    bus_reply_close(out);
}

const char *report_pass_result(const uint8_t (&outcome)[REPORT_KIND_COUNT], bool no_memory)
{
    if (no_memory) return "no-memory";
    bool written = false, unreadable = false, any = false;
    for (uint8_t o : outcome) {
        if (o == REPORT_PASS_FAILED) return "failed";
        written = written || o == REPORT_PASS_WRITTEN;
        unreadable = unreadable || o == REPORT_PASS_UNREADABLE;
        any = any || o != REPORT_PASS_NO_DATA;
    }
    if (unreadable) return "unreadable";
    if (written) return "written";
    return any ? "unchanged" : "empty";
}

void report_passes_build(bus_reply *out, const report_passes &p, const report_clock &clock)
{
    bus_reply_open_array(out, "passes");
    const unsigned shown = p.total < REPORT_PASSES ? p.total : REPORT_PASSES;
    for (unsigned i = 0; i < shown; ++i) {  // the newest first
        const report_pass &pass = p.pass[(p.total - 1 - i) % REPORT_PASSES];
        bus_reply_open_table(out, nullptr);
        time_member(out, "at", pass.ms, clock);
        bus_reply_string(out, "protocol", report_source_key[pass.source & 1]);
        bus_reply_string(out, "result", report_pass_result(pass.outcome, pass.no_memory));
        for (const auto &o : report_outcome_words) {
            bus_reply_open_array(out, o.word);
            for (int k = 0; k < REPORT_KIND_COUNT; ++k)
                if (pass.outcome[k] == o.outcome) bus_reply_string(out, nullptr, report_kind_name[k]);
            bus_reply_close(out);
        }
        if (pass.refused) bus_reply_int64(out, "refused", pass.refused);
        bus_reply_open_array(out, "commands");
        for (unsigned c = 0; c < pass.commands && c < REPORT_PASS_COMMANDS; ++c) {
            bus_reply_open_table(out, nullptr);
            bus_reply_string(out, "command", pass.command[c].what);
            bus_reply_int64(out, "status", pass.command[c].status);
            bus_reply_close(out);
        }
        bus_reply_close(out);
        if (pass.commands_lost) bus_reply_int64(out, "commands_not_kept", pass.commands_lost);
        bus_reply_close(out);
    }
    bus_reply_close(out);
}
