#include "uplinkd/agent/report.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/fixed_text.h"
#include "platform/json.h"

const char *const report_kind_name[REPORT_KIND_COUNT] = {"wan", "wifi-2.4g", "wifi-5g", "tr069", "stun", "mqtt"};

namespace {

constexpr const char *kSessionName[] = {"idle", "challenged", "authenticated", "stopped"};
constexpr const char *kSourceKey[] = {"omci", "oam"};

void seconds_text(uint64_t ms, char (&out)[24])
{
    std::snprintf(out, sizeof out, "%" PRIu64 ".%03u", ms / 1000, static_cast<unsigned>(ms % 1000));
}

}  // namespace

// ---------------------------------------------------------------- JSON

void report_json::member(const char *name)
{
    const uint32_t bit = 1u << depth_;
    if (open_ & bit) out_ += ',';
    open_ |= bit;
    if (name) {
        platform::json_append_string(out_, name);
        out_ += ':';
    }
}

void report_json::open(const char *name, bool array)
{
    if (depth_ > 0) member(name);
    out_ += array ? '[' : '{';
    ++depth_;
    open_ &= ~(1u << depth_);
    array_ = (array_ & ~(1u << depth_)) | (array ? 1u << depth_ : 0);
}

void report_json::close()
{
    if (depth_ == 0) return;
    out_ += (array_ >> depth_) & 1u ? ']' : '}';
    --depth_;
}

void report_json::text(const char *name, const char *value)
{
    member(name);
    platform::json_append_string(out_, value ? value : "");
}

void report_json::number(const char *name, int64_t value)
{
    member(name);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
    out_ += buf;
}

void report_json::flag(const char *name, bool value)
{
    member(name);
    out_ += value ? "true" : "false";
}

void report_json::seconds(const char *name, uint64_t ms)
{
    member(name);
    char buf[24];
    seconds_text(ms, buf);
    out_ += buf;
}

// ---------------------------------------------------------------- key=value

report_keyvalue::report_keyvalue(std::string &out, const char *prefix) : out_(out), path_(prefix ? prefix : "") {}

void report_keyvalue::key(const char *name)
{
    out_ += path_;
    if (depth_ > 0 && levels_[depth_ - 1].array) {
        char n[12];
        std::snprintf(n, sizeof n, ".%u", levels_[depth_ - 1].next++);
        out_ += n;
    } else if (name) {
        out_ += '.';
        out_ += name;
    }
    out_ += '=';
}

void report_keyvalue::open(const char *name, bool array)
{
    if (depth_ >= static_cast<int>(sizeof levels_ / sizeof levels_[0])) return;
    const std::size_t len = path_.size();
    if (depth_ > 0 && levels_[depth_ - 1].array) {
        char n[12];
        std::snprintf(n, sizeof n, ".%u", levels_[depth_ - 1].next++);
        path_ += n;
    } else if (name) {
        path_ += '.';
        path_ += name;
    }
    levels_[depth_++] = level{len, array, 0};
}

void report_keyvalue::close()
{
    if (depth_ == 0) return;
    path_.resize(levels_[--depth_].len);
}

void report_keyvalue::text(const char *name, const char *value)
{
    key(name);
    for (const char *p = value ? value : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out_ += c < 0x20 || c == 0x7f ? '?' : *p;
    }
    out_ += '\n';
}

void report_keyvalue::number(const char *name, int64_t value)
{
    key(name);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRId64 "\n", value);
    out_ += buf;
}

void report_keyvalue::flag(const char *name, bool value)
{
    key(name);
    out_ += value ? "1\n" : "0\n";
}

void report_keyvalue::seconds(const char *name, uint64_t ms)
{
    key(name);
    char buf[24];
    seconds_text(ms, buf);
    out_ += buf;
    out_ += '\n';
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
void time_member(report_out &out, const char *name, uint64_t ms, const report_clock &clock)
{
    if (ms == 0 || ms == REPORT_UNTIMED) return;
    char iso[24];
    report_iso_time(clock, ms, iso);
    out.open(name, false);
    out.text("time", iso);
    out.seconds("uptime", ms);
    out.close();
}

void auth_event(report_out &out, const char *name, const report_auth_event &e, uint32_t count,
                const report_clock &clock)
{
    out.open(name, false);
    out.number("count", count);
    if (e.ms != 0) {
        time_member(out, "at", e.ms, clock);
        out.text("reason", e.reason);
        out.text("port", e.port);
        if (e.mac[0]) out.text("peer", e.mac);
    }
    out.close();
}

}  // namespace

void report_status_build(report_out &out, const report_status &s, const report_clock &clock, report_for use)
{
    const bool bus = use == report_for::bus;
    out.open(nullptr, false);

    out.open("session", false);
    out.text("state", kSessionName[s.session < 4 ? s.session : 0]);
    if (s.port[0]) out.text("port", s.port);
    if (s.mac[0]) out.text("peer", s.mac);
    time_member(out, "authenticated", s.authenticated_ms, clock);
    time_member(out, "ended", s.ended_ms, clock);
    if (s.ended_ms != 0) out.text("end_reason", s.end_reason);
    out.close();

    const report_ont &o = s.ont;
    out.open("ont", false);
    out.flag("heard", o.last_ms != 0);
    if (o.last_ms != 0) {
        out.text("port", o.port);
        out.text("mac", o.mac);
        out.text("chassis_id", o.chassis_id);
        out.number("chassis_id_subtype", o.chassis_subtype);
        out.text("port_id", o.port_id);
        out.number("port_id_subtype", o.port_subtype);
        if (o.has_system_name) out.text("system_name", o.system_name);
        if (o.has_system_desc) out.text("system_description", o.system_desc);
        out.number("ttl", o.ttl);
        time_member(out, "last_frame", o.last_ms, clock);
        if (bus) out.seconds("age", clock.mono_ms > o.last_ms ? clock.mono_ms - o.last_ms : 0);
    }
    out.close();

    out.open("auth", false);
    auth_event(out, "succeeded", s.auth_ok, s.auth_ok_count, clock);
    auth_event(out, "failed", s.auth_failed, s.auth_failed_count, clock);
    out.close();

    out.open("apply", false);
    for (int src = 0; src < 2; ++src) {
        const uint64_t due = s.due_ms[src];
        out.open(kSourceKey[src], false);
        out.flag("pending", due != 0);
        time_member(out, "due", due, clock);
        if (bus && due != 0 && due != REPORT_UNTIMED) out.seconds("in", due > clock.mono_ms ? due - clock.mono_ms : 0);
        out.close();
    }
    out.close();

    out.open("build", false);
    out.text("version", s.version);
    out.flag("development_key", s.development_key);
    out.close();

    out.close();
}

void report_ports_build(report_out &out, const report_ports &p)
{
    out.open(nullptr, false);
    out.open("ports", true);
    for (int i = 0; i < p.count && i < REPORT_PORTS_MAX; ++i) {
        const report_port &port = p.port[i];
        out.open(nullptr, false);
        out.text("name", port.name);
        out.flag("exists", port.exists);
        out.text("link", !port.exists ? "absent" : port.link_up ? "up" : "down");
        out.number("received", static_cast<int64_t>(port.received));
        out.number("sent", static_cast<int64_t>(port.sent));
        out.number("dropped", static_cast<int64_t>(port.dropped));
        out.number("malformed", static_cast<int64_t>(port.malformed));
        out.close();
    }
    out.close();
    out.close();
}

const char *report_pass_result(const report_pass &p)
{
    if (p.no_memory) return "no-memory";
    bool written = false, unreadable = false, any = false;
    for (uint8_t o : p.outcome) {
        if (o == REPORT_PASS_FAILED) return "failed";
        written = written || o == REPORT_PASS_WRITTEN;
        unreadable = unreadable || o == REPORT_PASS_UNREADABLE;
        any = any || o != REPORT_PASS_NO_DATA;
    }
    if (unreadable) return "unreadable";
    if (written) return "written";
    return any ? "unchanged" : "empty";
}

void report_passes_build(report_out &out, const report_passes &p, const report_clock &clock)
{
    static constexpr struct {
        uint8_t outcome;
        const char *word;
    } kOutcomes[] = {{REPORT_PASS_WRITTEN, "written"},
                     {REPORT_PASS_UNCHANGED, "unchanged"},
                     {REPORT_PASS_FAILED, "failed"},
                     {REPORT_PASS_UNREADABLE, "unreadable"}};
    out.open(nullptr, false);
    out.open("passes", true);
    const unsigned shown = p.total < REPORT_PASSES ? p.total : REPORT_PASSES;
    for (unsigned i = 0; i < shown; ++i) {  // the newest first
        const report_pass &pass = p.pass[(p.total - 1 - i) % REPORT_PASSES];
        out.open(nullptr, false);
        time_member(out, "at", pass.ms, clock);
        out.text("protocol", kSourceKey[pass.source & 1]);
        out.text("result", report_pass_result(pass));
        for (const auto &o : kOutcomes) {
            out.open(o.word, true);
            for (int k = 0; k < REPORT_KIND_COUNT; ++k)
                if (pass.outcome[k] == o.outcome) out.text(nullptr, report_kind_name[k]);
            out.close();
        }
        if (pass.refused) out.number("refused", pass.refused);
        out.open("commands", true);
        for (unsigned c = 0; c < pass.commands && c < REPORT_PASS_COMMANDS; ++c) {
            out.open(nullptr, false);
            out.text("command", pass.command[c].what);
            out.number("status", pass.command[c].status);
            out.close();
        }
        out.close();
        if (pass.commands_lost) out.number("commands_not_kept", pass.commands_lost);
        out.close();
    }
    out.close();
    out.close();
}
