// agentsim: plays the cloud agent on its Unix socket. It decodes and logs
// every request hostcall sends, answers as a script says (well or badly), and
// in apply mode hands the decoded records to the module's exported functions
// as the real agent does. Used by the tests, the demo and at the bench.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/agent_msg.h"
#include "platform/fixed_text.h"
#include "platform/unix_socket.h"
#include "tests/support/hex.h"

namespace {

using namespace hc::agent;
using rt::Bytes;

const char kUsage[] =
    "usage: agentsim [OPTIONS]\n"
    "\n"
    "Plays the cloud agent: serves its socket, decodes and logs each request of\n"
    "hostcall (type name, fields, the raw frame in hex) and answers it. Runs\n"
    "until SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  -s, --socket PATH    the socket to serve (default /tmp/mqtt_ext_if.sock)\n"
    "  -l, --log FILE       write the request log to FILE (default standard output)\n"
    "  -r, --replies FILE   reply contents (below)\n"
    "  -m, --mode MODE      answer mode once the script is used up (default normal)\n"
    "  -S, --script MODES   answer modes for the first requests, in order, e.g.\n"
    "                       silent,normal,magic (each request takes the next)\n"
    "  -a, --apply MODULE   apply mode: dlopen MODULE (hostcall.so) and call its\n"
    "                       function for each request, as the agent does:\n"
    "                       82 platform_set_wan_cfg, 80 platform_set_iptv_cfg,\n"
    "                       81 platform_set_smart_qos_cfg, 0 platform_mib_bind_cfg.\n"
    "                       The module acts on the router's real paths: use it\n"
    "                       only in the sandbox or on a bench router.\n"
    "      --lua LIB        the Lua library loaded first for the module (default\n"
    "                       " AGENTSIM_LUA_LIBRARY
    "; \"none\" loads none)\n"
    "  -h, --help           this text\n"
    "\n"
    "Answer modes (types without a reply get none in mode normal):\n"
    "  normal     the reply frame: reply magic, the type, the reply contents\n"
    "  silent     no answer; the connection stays open until the client closes\n"
    "  close      close without answering\n"
    "  magic      the reply with the request magic\n"
    "  type       the reply with the next type number\n"
    "  short      the first 5 bytes of the reply frame, then close\n"
    "  long       a frame announcing 8185 bytes (with 8184 following)\n"
    "  oversize   a reply one byte longer than the type's layout (8185 without one)\n"
    "  split      the reply in two writes 300 ms apart\n"
    "  truncated  the whole reply announced, half of its payload sent, then close\n"
    "\n"
    "Reply contents (--replies): one item a line, # starts a comment; texts may\n"
    "be quoted with C escapes (\\\" \\\\ \\n \\xHH); MACs as aa:bb:cc:dd:ee:ff.\n"
    "  scan [AgentNr=N]                    type 20; the count defaults to the agents\n"
    "  scan.agent mac=M ssid=T\n"
    "  pair status=N mac=T                 type 23\n"
    "  upgrade [upgrade_device_num=N]      type 53\n"
    "  upgrade.device device_mac=T device_ip=T upgrade_status=N upgrade_time=N\n"
    "  udp [device_num=N]                  type 62\n"
    "  udp.device udp_device_type=N mac=M device_pn_type=T vendor_info=T\n"
    "             project_id=T customer_model=T software_version=T pri_model=T\n"
    "             hardware_version=T info_update_time_seconds=N run_time_seconds=N\n"
    "  raw TYPE HEX                        the reply payload of TYPE, as given\n"
    "Without them: empty lists, pair status 0, and empty replies for the others.\n"
    "\n"
    "Log, one block per request:\n"
    "  request N type=T name=NAME len=L answer=MODE\n"
    "    FIELD=VALUE ...   the decoded payload\n"
    "    frame=HEX         the request as received\n"
    "    reply=HEX|none    what was sent back\n";

enum class Mode { Normal, Silent, Close, Magic, Type, Short, Long, Oversize, Split, Truncated };

struct ModeName {
    Mode mode;
    const char *name;
};
const ModeName kModes[] = {
    {Mode::Normal, "normal"}, {Mode::Silent, "silent"},       {Mode::Close, "close"}, {Mode::Magic, "magic"},
    {Mode::Type, "type"},     {Mode::Short, "short"},         {Mode::Long, "long"},   {Mode::Oversize, "oversize"},
    {Mode::Split, "split"},   {Mode::Truncated, "truncated"},
};

const char *mode_name(Mode m)
{
    for (const ModeName &n : kModes)
        if (n.mode == m) return n.name;
    return "?";
}

bool parse_mode(std::string_view s, Mode &m)
{
    for (const ModeName &n : kModes) {
        if (s == n.name) {
            m = n.mode;
            return true;
        }
    }
    return false;
}

struct Replies {
    scan_result_info scan{};
    bool scan_count_set = false;
    PairResult pair{};
    upgrade_deivce_param_info upgrade{};
    bool upgrade_count_set = false;
    udp_device_list_info udp{};
    bool udp_count_set = false;
    // Entries given; a list's count follows them unless its own line set it.
    std::size_t scan_entries = 0, upgrade_entries = 0, udp_entries = 0;
    std::vector<std::pair<uint16_t, Bytes>> raw;
};

struct Options {
    std::string socket = kSocketPath;
    std::string log;
    std::string replies;
    std::vector<Mode> script;
    Mode mode = Mode::Normal;
    std::string apply;
    std::string lua = AGENTSIM_LUA_LIBRARY;
};

volatile sig_atomic_t g_stop = 0;
FILE *g_log = stdout;

void on_signal(int) { g_stop = 1; }

// ---- texts ----

std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out + "\"";
}

std::string mac_text(const uint8_t *m)
{
    char s[18];
    std::snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return s;
}

// One token of a replies line: blanks separate, "..." quotes with C escapes.
bool next_token(std::string_view &line, std::string &tok)
{
    tok.clear();
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return false;
    bool in_quotes = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (!in_quotes && (c == ' ' || c == '\t')) break;
        if (c == '"') {
            in_quotes = !in_quotes;
            continue;
        }
        if (c == '\\' && in_quotes && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == 'n') {
                tok += '\n';
            } else if (e == 't') {
                tok += '\t';
            } else if (Bytes b; e == 'x' && rt::parse_hex(line.substr(i + 1, 2), b) && b.size() == 1) {
                tok += static_cast<char>(b[0]);
                i += 2;
            } else {
                tok += e;
            }
            continue;
        }
        tok += c;
    }
    line.remove_prefix(i);
    return true;
}

bool parse_long(const std::string &s, long long lo, long long hi, long long &v)
{
    char *end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 0);
    return !s.empty() && *end == '\0' && errno == 0 && v >= lo && v <= hi;
}

// Sets the field `name` of a record described by `layout` from its text form.
bool set_field(void *rec, const Layout &layout, const std::string &name, const std::string &value, std::string &err)
{
    for (const Field &f : layout.fields) {
        if (name != f.name) continue;
        uint8_t *p = static_cast<uint8_t *>(rec) + f.offset;
        long long v = 0;
        switch (f.kind) {
        case FieldKind::Text: platform::fixed_copy(reinterpret_cast<char *>(p), f.width, value); return true;
        case FieldKind::Bytes: {
            std::string digits;
            for (char c : value)
                if (c != ':' && c != '-') digits += c;
            Bytes b;
            if (!rt::parse_hex(digits, b) || b.size() > f.width) {
                err = "not " + std::to_string(f.width) + " bytes of hex: " + value;
                return false;
            }
            std::memset(p, 0, f.width);
            std::memcpy(p, b.data(), b.size());
            return true;
        }
        case FieldKind::U8:
            if (!parse_long(value, 0, 0xff, v)) break;
            *p = static_cast<uint8_t>(v);
            return true;
        case FieldKind::U16: {
            if (!parse_long(value, 0, 0xffff, v)) break;
            const auto x = static_cast<uint16_t>(v);
            std::memcpy(p, &x, sizeof x);
            return true;
        }
        case FieldKind::U32:
        case FieldKind::I32: {
            if (!parse_long(value, INT32_MIN, UINT32_MAX, v)) break;
            const auto x = static_cast<uint32_t>(v);
            std::memcpy(p, &x, sizeof x);
            return true;
        }
        }
        err = "not a number in range: " + name + "=" + value;
        return false;
    }
    err = std::string("no field ") + name + " in " + layout.name;
    return false;
}

// A list's count, given as NAME=N on the list's own line.
bool parse_count(std::string_view rest, const char *name, long long lo, long long &v, std::string &err)
{
    std::string tok;
    if (!next_token(rest, tok)) return false;
    const std::size_t eq = tok.find('=');
    if (eq == std::string::npos || tok.compare(0, eq, name) != 0 ||
        !parse_long(tok.substr(eq + 1), lo, UINT32_MAX, v)) {
        err = std::string("expected ") + name + "=N, got " + tok;
        return false;
    }
    return true;
}

bool set_fields(std::string_view rest, void *rec, const Layout &layout, std::string &err)
{
    std::string tok;
    while (next_token(rest, tok)) {
        const std::size_t eq = tok.find('=');
        if (eq == std::string::npos) {
            err = "expected FIELD=VALUE, got " + tok;
            return false;
        }
        if (!set_field(rec, layout, tok.substr(0, eq), tok.substr(eq + 1), err)) return false;
    }
    return true;
}

// The next entry of a list: its fields into items[n].
bool add_entry(std::string_view rest, void *items, const Layout &layout, std::size_t &n, std::string &err)
{
    if (n >= MAX_ROUTER_NUM) {
        err = "more than 16 entries";
        return false;
    }
    if (!set_fields(rest, static_cast<uint8_t *>(items) + n * layout.size, layout, err)) return false;
    ++n;
    return true;
}

bool parse_replies_line(std::string_view line, Replies &r, std::string &err)
{
    std::string kind, tok;
    if (!next_token(line, kind) || kind[0] == '#') return true;
    long long v = 0;
    if (kind == "raw") {
        Bytes b;
        std::string hex;
        if (!next_token(line, tok) || !parse_long(tok, 0, 0xffff, v)) {
            err = "raw: expected a type number";
            return false;
        }
        while (next_token(line, tok)) hex += tok;
        if (!rt::parse_hex(hex, b) || b.size() > kMaxPayload) {
            err = "raw: expected at most 8184 bytes of hex";
            return false;
        }
        r.raw.emplace_back(static_cast<uint16_t>(v), b);
        return true;
    }
    if (kind == "scan") {
        if (!parse_count(line, "AgentNr", 0, v, err)) return err.empty();
        r.scan.AgentNr = static_cast<uint32_t>(v);
        r.scan_count_set = true;
        return true;
    }
    if (kind == "upgrade") {
        if (!parse_count(line, "upgrade_device_num", INT32_MIN, v, err)) return err.empty();
        r.upgrade.upgrade_device_num = static_cast<int32_t>(v);
        r.upgrade_count_set = true;
        return true;
    }
    if (kind == "udp") {
        if (!parse_count(line, "device_num", INT32_MIN, v, err)) return err.empty();
        r.udp.device_num = static_cast<int32_t>(v);
        r.udp_count_set = true;
        return true;
    }
    if (kind == "pair") return set_fields(line, &r.pair, kPairResultLayout, err);
    if (kind == "scan.agent") return add_entry(line, r.scan.agents, kScanAgentLayout, r.scan_entries, err);
    if (kind == "upgrade.device")
        return add_entry(line, r.upgrade.devices, kRouterDeviceLayout, r.upgrade_entries, err);
    if (kind == "udp.device") return add_entry(line, r.udp.devices, kUdpDeviceLayout, r.udp_entries, err);
    err = "unknown item " + kind;
    return false;
}

bool load_replies(const std::string &path, Replies &r)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "agentsim: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    char *line = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    int lineno = 0;
    bool ok = true;
    while (ok && (n = getline(&line, &cap, f)) >= 0) {
        ++lineno;
        std::string_view l(line, static_cast<std::size_t>(n));
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        std::string err;
        if (!parse_replies_line(l, r, err)) {
            std::fprintf(stderr, "agentsim: %s:%d: %s\n", path.c_str(), lineno, err.c_str());
            ok = false;
        }
    }
    std::free(line);
    std::fclose(f);
    if (!r.scan_count_set) r.scan.AgentNr = static_cast<uint32_t>(r.scan_entries);
    if (!r.upgrade_count_set) r.upgrade.upgrade_device_num = static_cast<int32_t>(r.upgrade_entries);
    if (!r.udp_count_set) r.udp.device_num = static_cast<int32_t>(r.udp_entries);
    return ok;
}

// ---- the log ----

void log_fields(const void *rec, const Layout &layout, const std::string &prefix)
{
    const auto *base = static_cast<const uint8_t *>(rec);
    for (const Field &f : layout.fields) {
        const uint8_t *p = base + f.offset;
        std::string value;
        switch (f.kind) {
        case FieldKind::Text: value = quoted(platform::fixed_view(p, f.width)); break;
        case FieldKind::Bytes:
            if (f.width == 6) {
                value = mac_text(p);
            } else {
                if (std::all_of(p, p + f.width, [](uint8_t b) { return b == 0; })) continue;  // reserved, unused
                value = rt::to_hex(p, f.width);
            }
            break;
        case FieldKind::U8: value = std::to_string(*p); break;
        case FieldKind::U16: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            value = std::to_string(v);
            break;
        }
        case FieldKind::U32:
        case FieldKind::I32: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            value = f.kind == FieldKind::I32 ? std::to_string(static_cast<int32_t>(v)) : std::to_string(v);
            break;
        }
        }
        std::fprintf(g_log, "  %s%s=%s\n", prefix.c_str(), f.name, value.c_str());
    }
}

template <typename R>
void log_record(std::span<const uint8_t> payload, const Layout &layout)
{
    R rec;
    if (decode(payload, rec)) log_fields(&rec, layout, "");
}

// The payload of a request, decoded by its type.
void log_request(uint16_t type, std::span<const uint8_t> payload)
{
    const MsgInfo *m = msg_info(type);
    if (!m) {
        if (!payload.empty()) std::fprintf(g_log, "  payload=%s\n", rt::to_hex(payload.data(), payload.size()).c_str());
        return;
    }
    if (payload.size() != m->request_size)
        std::fprintf(g_log, "  note: payload of %zu bytes, the layout has %u\n", payload.size(), m->request_size);
    switch (type) {
    case MQTT_EXT_MSG_BIND_CFG:
    case MQTT_EXT_MSG_UNBIND_CFG: log_record<BindRecord>(payload, kBindLayout); break;
    case MQTT_EXT_MSG_ADD_AGENT:
    case MQTT_EXT_MSG_DEL_AGENT:
        std::fprintf(g_log, "  mac=%s\n",
                     quoted(std::string_view(reinterpret_cast<const char *>(payload.data()), payload.size())).c_str());
        break;
    case MQTT_EXT_MSG_UPGRADE_EVENT: {
        upgrade_event_info ev;
        if (!decode(payload, ev)) break;
        std::fprintf(g_log, "  event_num=%d\n", ev.event_num);
        const upgrade_event_entry zero{};
        for (int i = 0; i < MAX_UPGRADE_EVENT_NUM; ++i) {
            if (i < ev.event_num) {
                log_fields(&ev.events[i], kUpgradeEntryLayout, "events[" + std::to_string(i) + "].");
            } else if (std::memcmp(&ev.events[i], &zero, sizeof zero) != 0) {
                std::fprintf(g_log, "  note: events[%d] past the count is not zero\n", i);
            }
        }
        break;
    }
    case MQTT_EXT_MSG_SET_IPTV_CFG: log_record<IptvCfg>(payload, kIptvLayout); break;
    case MQTT_EXT_MSG_SET_SMART_QOS_CFG: log_record<SmartQosCfg>(payload, kSmartQosLayout); break;
    case MQTT_EXT_MSG_SET_WAN_CFG: log_record<platform_wan_cfg>(payload, kWanCfgLayout); break;
    case MQTT_EXT_MSG_FIREWALL_RELOAD: log_record<FirewallReload>(payload, kFirewallLayout); break;
    default:
        if (!payload.empty()) std::fprintf(g_log, "  payload=%s\n", rt::to_hex(payload.data(), payload.size()).c_str());
        break;
    }
}

// ---- apply mode: the agent's calls into the module ----

using WanFn = int (*)(platform_wan_cfg *);
using IptvFn = int (*)(int, int, int, int);
using QosFn = int (*)(int, int);
using BindFn = int (*)(int, char *, char *, char *, char *, char *);

void *g_module = nullptr;

void *module_symbol(const char *name)
{
    void *sym = dlsym(g_module, name);
    if (!sym) std::fprintf(g_log, "  apply: %s is not in the module\n", name);
    return sym;
}

void apply(uint16_t type, std::span<const uint8_t> payload)
{
    if (!g_module) return;
    int rc = 0;
    const char *name = nullptr;
    std::fflush(g_log);
    std::fflush(stdout);
    if (type == MQTT_EXT_MSG_SET_WAN_CFG) {
        platform_wan_cfg c;
        name = "platform_set_wan_cfg";
        void *f = decode(payload, c) ? module_symbol(name) : nullptr;
        if (!f) return;
        rc = reinterpret_cast<WanFn>(f)(&c);
    } else if (type == MQTT_EXT_MSG_SET_IPTV_CFG) {
        IptvCfg c;
        name = "platform_set_iptv_cfg";
        void *f = decode(payload, c) ? module_symbol(name) : nullptr;
        if (!f) return;
        rc = reinterpret_cast<IptvFn>(f)(c.enable, c.vlan_mode, c.vlan_id, c.lan_port);
    } else if (type == MQTT_EXT_MSG_SET_SMART_QOS_CFG) {
        SmartQosCfg c;
        name = "platform_set_smart_qos_cfg";
        void *f = decode(payload, c) ? module_symbol(name) : nullptr;
        if (!f) return;
        rc = reinterpret_cast<QosFn>(f)(c.enable, c.mode);
    } else if (type == MQTT_EXT_MSG_BIND_CFG) {
        BindRecord c;
        name = "platform_mib_bind_cfg";
        void *f = decode(payload, c) ? module_symbol(name) : nullptr;
        if (!f) return;
        rc = reinterpret_cast<BindFn>(f)(1, c.server, c.user_id, c.timestamp, c.group_name, c.topic);
    } else {
        return;
    }
    std::fflush(stdout);
    std::fprintf(g_log, "  apply: %s returned %d\n", name, rc);
}

bool load_module(const Options &o)
{
    // hostcall.so takes Lua's symbols from the process that loads it.
    if (o.lua != "none" && !dlopen(o.lua.c_str(), RTLD_NOW | RTLD_GLOBAL))
        std::fprintf(stderr, "agentsim: cannot load %s: %s\n", o.lua.c_str(), dlerror());
    g_module = dlopen(o.apply.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module) {
        std::fprintf(stderr, "agentsim: cannot load %s: %s\n", o.apply.c_str(), dlerror());
        return false;
    }
    return true;
}

// ---- answers ----

Bytes reply_payload(const Replies &r, uint16_t type)
{
    for (const auto &[t, bytes] : r.raw)
        if (t == type) return bytes;
    Bytes out(kMaxPayload);
    std::size_t n = 0;
    switch (type) {
    case MQTT_EXT_MSG_GET_SCAN_RESULT: n = encode(r.scan, out); break;
    case MQTT_EXT_MSG_GET_PAIR_RESULT: n = encode(r.pair, out); break;
    case MQTT_EXT_MSG_GET_UPGRADE_INFO: n = encode(r.upgrade, out); break;
    case MQTT_EXT_MSG_GET_UDP_DEVICE_INFO: n = encode(r.udp, out); break;
    default: break;
    }
    out.resize(n);
    return out;
}

Bytes frame(uint32_t magic, uint16_t type, uint16_t announced, const Bytes &payload)
{
    Bytes f(kHeaderSize);
    encode_header(f, magic, type, announced);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// What `mode` sends for a request of `type`; `split` says where a split
// reply pauses (0: it does not).
Bytes answer(const Replies &r, uint16_t type, Mode mode, std::size_t &split, bool &answers)
{
    split = 0;
    answers = true;
    Bytes payload = reply_payload(r, type);
    const auto len = static_cast<uint16_t>(payload.size());
    switch (mode) {
    case Mode::Normal: {
        const MsgInfo *m = msg_info(type);
        answers = !m || m->reply != Reply::None;
        return frame(kReplyMagic, type, len, payload);
    }
    case Mode::Silent:
    case Mode::Close: answers = false; return {};
    case Mode::Magic: return frame(kRequestMagic, type, len, payload);
    case Mode::Type: return frame(kReplyMagic, static_cast<uint16_t>(type + 1), len, payload);
    case Mode::Short: {
        Bytes f = frame(kReplyMagic, type, len, payload);
        f.resize(5);
        return f;
    }
    case Mode::Long: return frame(kReplyMagic, type, kMaxPayload + 1, Bytes(kMaxPayload, 0));
    case Mode::Oversize: {
        payload.resize(reply_capacity(type) + 1, 0);
        return frame(kReplyMagic, type, static_cast<uint16_t>(payload.size()), payload);
    }
    case Mode::Split:
        split = kHeaderSize + std::min<std::size_t>(3, payload.size());
        return frame(kReplyMagic, type, len, payload);
    case Mode::Truncated: {
        Bytes f = frame(kReplyMagic, type, len, payload);
        f.resize(kHeaderSize + payload.size() / 2);
        return f;
    }
    }
    return {};
}

// ---- one connection ----

struct Server {
    Options opt;
    Replies replies;
    std::size_t served = 0;
    std::vector<platform::UniqueFd> silent;  // connections left open, until their clients close

    Mode next_mode() { return served < opt.script.size() ? opt.script[served] : opt.mode; }

    void serve(platform::UniqueFd conn)
    {
        // The request: a header, then as many bytes as it announces.
        const std::int64_t deadline = platform::now_ms() + 2000;
        Bytes in(kMaxFrame);
        const long got = platform::read_until(conn.get(), in.data(), kHeaderSize, kHeaderSize, deadline);
        FrameHeader h;
        if (got <= 0) {
            std::fprintf(g_log, "connection closed without a request\n");
            std::fflush(g_log);
            return;
        }
        in.resize(static_cast<std::size_t>(got));
        if (!decode_header(in, h) || h.magic != kRequestMagic || h.length > kMaxPayload) {
            std::fprintf(g_log, "bad request: %s\n", rt::to_hex(in).c_str());
            std::fflush(g_log);
            return;
        }
        in.resize(kHeaderSize + h.length);
        std::size_t have = kHeaderSize;
        if (h.length) {
            const long more = platform::read_until(conn.get(), in.data() + have, h.length, h.length, deadline);
            have += more > 0 ? static_cast<std::size_t>(more) : 0;
        }
        in.resize(have);
        const Mode mode = next_mode();
        ++served;
        const MsgInfo *m = msg_info(h.type);
        std::fprintf(g_log, "request %zu type=%u name=%s len=%u answer=%s\n", served, h.type, m ? m->name : "unknown",
                     h.length, mode_name(mode));
        const std::span<const uint8_t> payload(in.data() + kHeaderSize, have - kHeaderSize);
        if (payload.size() < h.length) std::fprintf(g_log, "  note: only %zu payload bytes arrived\n", payload.size());
        log_request(h.type, payload);
        std::fprintf(g_log, "  frame=%s\n", rt::to_hex(in).c_str());
        apply(h.type, payload);

        std::size_t split = 0;
        bool answers = true;
        const Bytes out = answer(replies, h.type, mode, split, answers);
        if (!answers) {
            std::fprintf(g_log, "  reply=none\n");
            std::fflush(g_log);
            if (mode == Mode::Silent) silent.push_back(std::move(conn));
            return;
        }
        std::fprintf(g_log, "  reply=%s\n", rt::to_hex(out).c_str());
        std::fflush(g_log);
        if (split) {
            platform::write_all(conn.get(), out.data(), split);
            platform::sleep_ms(300);
            platform::write_all(conn.get(), out.data() + split, out.size() - split);
        } else {
            platform::write_all(conn.get(), out.data(), out.size());
        }
    }

    // Closes the silent connections whose clients have gone.
    void reap_silent(const std::vector<pollfd> &pfds)
    {
        for (std::size_t i = 1; i < pfds.size(); ++i) {
            if (!pfds[i].revents) continue;
            uint8_t sink[256];
            if (::read(pfds[i].fd, sink, sizeof sink) <= 0) {
                for (auto &c : silent)
                    if (c.get() == pfds[i].fd) c.reset();
            }
        }
        silent.erase(std::remove_if(silent.begin(), silent.end(), [](const platform::UniqueFd &c) { return !c; }),
                     silent.end());
    }
};

int usage_error(const char *what, const char *arg)
{
    std::fprintf(stderr, "agentsim: %s %s (see agentsim --help)\n", what, arg);
    return 2;
}

int parse_args(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-s" || a == "--socket") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            o.socket = v;
        } else if (a == "-l" || a == "--log") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            o.log = v;
        } else if (a == "-r" || a == "--replies") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            o.replies = v;
        } else if (a == "-m" || a == "--mode") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            if (!parse_mode(v, o.mode)) return usage_error("unknown answer mode", v);
        } else if (a == "-S" || a == "--script") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            std::string_view list(v);
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                const std::string item(list.substr(0, comma));
                Mode m;
                if (!parse_mode(item, m)) return usage_error("unknown answer mode", item.c_str());
                o.script.push_back(m);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if (a == "-a" || a == "--apply") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            o.apply = v;
        } else if (a == "--lua") {
            if (!(v = value())) return usage_error("missing value of", a.c_str());
            o.lua = v;
        } else {
            return usage_error("unknown option", argv[i]);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    Server srv;
    const int parsed = parse_args(argc, argv, srv.opt);
    if (parsed >= 0) return parsed;
    if (!srv.opt.replies.empty() && !load_replies(srv.opt.replies, srv.replies)) return 2;
    if (!srv.opt.log.empty()) {
        g_log = std::fopen(srv.opt.log.c_str(), "w");
        if (!g_log) {
            std::fprintf(stderr, "agentsim: cannot write %s: %s\n", srv.opt.log.c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (!srv.opt.apply.empty() && !load_module(srv.opt)) return 1;

    // SIGTERM and SIGINT are taken only while waiting, so a request in hand
    // is finished before agentsim ends.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block, waiting;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);

    platform::UniqueFd listener(platform::unix_listen(srv.opt.socket.c_str(), 16));
    if (!listener) {
        std::fprintf(stderr, "agentsim: cannot listen on %s: %s\n", srv.opt.socket.c_str(),
                     std::strerror(-listener.get()));
        return 1;
    }
    std::fprintf(g_log, "agentsim: listening on %s\n", srv.opt.socket.c_str());
    std::fflush(g_log);

    while (!g_stop) {
        std::vector<pollfd> pfds{{listener.get(), POLLIN, 0}};
        for (const auto &c : srv.silent) pfds.push_back({c.get(), POLLIN, 0});
        if (ppoll(pfds.data(), pfds.size(), nullptr, &waiting) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "agentsim: poll: %s\n", std::strerror(errno));
            break;
        }
        srv.reap_silent(pfds);
        if (pfds[0].revents & POLLIN) {
            platform::UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (conn) srv.serve(std::move(conn));
        }
    }
    ::unlink(srv.opt.socket.c_str());
    std::fprintf(g_log, "agentsim: stopped after %zu requests\n", srv.served);
    std::fclose(g_log);
    return 0;
}
