#include "hostcall/core/command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostcall/core/log.h"
#include "platform/runner.h"
#include "platform/ubus_call.h"

namespace hc {
namespace {

// Output kept from one command; a filter sees at most this much.
constexpr std::size_t kMaxOutput = 65536;
// The router's readers take lines 127 characters at a time.
constexpr std::size_t kChunk = 127;

// Runs cmd with its output in `out`; -1 when it cannot run or memory ran
// out for the output (logged).
int capture(Argv cmd, platform::Buffer &out)
{
    platform::RunOptions opt;
    opt.capture = true;
    opt.max_output = kMaxOutput;
    opt.output_to = &out;
    const int st = platform::run(cmd.args, opt);
    if (st >= 0 && !out.ok()) {
        char text[256];
        argv_text(cmd, text, sizeof text);
        HC_ERR("Out of memory for the output of: %s\r\n", text);
        return -1;
    }
    return st;
}

// The field-th piece of line split at sep, as awk and cut print it. An
// empty field still points into the line: its bytes are copied with memcpy.
std::string_view field_of(std::string_view line, std::string_view sep, int field, bool cut)
{
    const std::string_view none = line.substr(line.size());
    if (line.find(sep) == std::string_view::npos) return cut || field == 1 ? line : none;
    for (int i = 1;; ++i) {
        std::size_t at = line.find(sep);
        if (i == field) return line.substr(0, at);
        if (at == std::string_view::npos) return none;
        line.remove_prefix(at + sep.size());
    }
}

struct Slots {
    char *dest;
    std::size_t slot;
    int max;
    int used;
};

bool store_line(std::string_view line, void *ctx)
{
    auto &s = *static_cast<Slots *>(ctx);
    do {
        if (s.used >= s.max) return false;
        std::string_view piece = line.substr(0, kChunk);
        line.remove_prefix(piece.size());
        std::size_t len = piece.size() < s.slot - 1 ? piece.size() : s.slot - 1;
        char *out = s.dest + static_cast<std::size_t>(s.used) * s.slot;
        std::memcpy(out, piece.data(), len);
        out[len] = '\0';
        ++s.used;
    } while (!line.empty());
    return true;
}

struct Text {
    char *out;
    std::size_t size;
};

bool copy_first(std::string_view line, void *ctx)
{
    auto &t = *static_cast<Text *>(ctx);
    std::size_t len = line.size() < t.size - 1 ? line.size() : t.size - 1;
    std::memcpy(t.out, line.data(), len);
    t.out[len] = '\0';
    return false;
}

// Runs cmd and feeds fn its filtered lines; -1 when it cannot be run.
int run_lines(Argv cmd, const LineFilter &filter, LineFn fn, void *ctx)
{
    platform::Buffer out;
    if (capture(cmd, out) < 0) return -1;
    std::string_view rest = out.view();
    int passed = 0;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        std::string_view kept;
        if (!filter_line(filter, line, kept)) continue;
        ++passed;
        if (!fn(kept, ctx)) break;
    }
    return passed;
}

void log_not_run(const char *func, int line, Argv cmd)
{
    char text[256];
    argv_text(cmd, text, sizeof text);
    log(kLogError, "[%s][%d] Execute popen failed for: %s\r\n", func, line, text);
}

}  // namespace

bool filter_line(const LineFilter &f, std::string_view line, std::string_view &out)
{
    if (f.grep && line.find(f.grep) == std::string_view::npos) return false;
    if (f.match && !f.match(line, f.ctx)) return false;
    out = f.sep && *f.sep && f.field > 0 ? field_of(line, f.sep, f.field, f.cut) : line;
    return true;
}

void argv_text(Argv cmd, char *out, std::size_t size)
{
    if (!out || size == 0) return;
    std::size_t used = 0;
    out[0] = '\0';
    for (const char *a : cmd.args) {
        int n = std::snprintf(out + used, size - used, used ? " %s" : "%s", a ? a : "");
        if (n < 0 || static_cast<std::size_t>(n) >= size - used) break;
        used += static_cast<std::size_t>(n);
    }
}

int for_each_line(Argv cmd, const LineFilter &filter, LineFn fn, void *ctx)
{
    int n = run_lines(cmd, filter, fn, ctx);
    if (n < 0) log_not_run(__func__, __LINE__, cmd);
    return n;
}

int execute_command(Argv cmd, char *dest, std::size_t slot_size, const LineFilter &filter, int max_lines)
{
    if (!dest || slot_size == 0 || max_lines <= 0) return 0;
    Slots s{dest, slot_size, max_lines, 0};
    if (run_lines(cmd, filter, store_line, &s) < 0) {
        log_not_run(__func__, __LINE__, cmd);
        return -1;
    }
    return s.used;
}

int read_command_line(Argv cmd, char *out, std::size_t size, const LineFilter &filter)
{
    if (!out || size == 0) return -1;
    out[0] = '\0';
    Text t{out, size};
    if (run_lines(cmd, filter, copy_first, &t) < 0) {
        log_not_run(__func__, __LINE__, cmd);
        return -1;
    }
    return 0;
}

int read_command_int(Argv cmd)
{
    char line[32] = "";
    Text t{line, sizeof line};
    if (run_lines(cmd, {}, copy_first, &t) < 0) {
        std::perror("Failed to run command");
        char text[256];
        argv_text(cmd, text, sizeof text);
        HC_ERR("Failed to run command: %s\r\n", text);
        return 0;
    }
    long v = std::strtol(line, nullptr, 10);
    return v > 2147483647L ? 2147483647 : v < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(v);
}

int ubus_call_get_json(const char *object, const char *method, const char *arg, char *buf, std::size_t size)
{
    if (!buf || size == 0) return -1;
    buf[0] = '\0';
    platform::UbusCallOptions opt;
    opt.max_output = size - 1;
    platform::Buffer out;
    if (platform::ubus_call(object, method, arg, &out, opt) < 0 || !out.ok()) {
        HC_ERR("popen failed for command: ubus call %s %s%s%s\r\n", object ? object : "", method ? method : "",
               arg ? " " : "", arg ? arg : "");
        return -1;
    }
    std::memcpy(buf, out.data(), out.size());
    buf[out.size()] = '\0';
    return 0;
}

int run_command(Argv cmd, bool quiet)
{
    platform::RunOptions opt;
    opt.discard_stdout = quiet;
    opt.keep_stderr = !quiet;
    return platform::run(cmd.args, opt);
}

}  // namespace hc
