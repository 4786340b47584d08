// Running the router's commands. Every command is an argument vector run
// through the project's runner: no shell, so no outside value is ever parsed
// as shell text. Where a command line of the router pipes a program's output
// into grep, awk or cut, the program alone runs and a LineFilter does the
// rest in-process; echo, touch, rm and redirections are file operations
// (files.h); sleep is a sleep.
//
//   // ubus call tmgr all | grep hostname | cut -d '"' -f 4
//   char macs[256][18];
//   int n = hc::execute_command({"ubus", "call", "tmgr", "all"}, macs[0], sizeof macs[0],
//                               {.grep = "hostname", .sep = "\"", .field = 4, .cut = true});
//   // hi_cfm get board.ge_num
//   int ge = hc::read_command_int({"hi_cfm", "get", "board.ge_num"});
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace hc {

// An argument vector; argv[0] is searched on PATH unless it holds a '/'.
// Built in place from a braced list, or from an array or vector of
// const char * for a vector whose length varies.
struct Argv {
    std::span<const char *const> args;
    Argv(std::initializer_list<const char *> il) : args(il.begin(), il.size()) {}
    template <class R>
    requires std::convertible_to<R &, std::span<const char *const>> Argv(R &r) : args(r) {}
};

// What a shell pipeline after the program did with its lines.
struct LineFilter {
    const char *grep = nullptr;  // keep only lines that contain this text
    const char *sep = nullptr;   // split kept lines at this text (awk -F, cut -d)
    int field = 0;               // and keep field number `field` (from 1); 0 keeps the line
    bool cut = false;            // cut's rule: a line without sep passes whole (awk's: empty)
    // A further test on the whole line (grep -E and the like), before the split.
    bool (*match)(std::string_view line, const void *ctx) = nullptr;
    const void *ctx = nullptr;
};

// Applies the filter to one line (without its line end): false drops it,
// otherwise out is what the pipeline prints. Pure.
bool filter_line(const LineFilter &f, std::string_view line, std::string_view &out);

// Runs cmd and calls fn with each output line that passes the filter
// (without its line end, any length) until fn returns false. Returns the
// number of lines passed to fn, -1 when the command cannot be run (logged).
using LineFn = bool (*)(std::string_view line, void *ctx);
int for_each_line(Argv cmd, const LineFilter &filter, LineFn fn, void *ctx);

// Runs cmd and stores its output lines, after the filter, in consecutive
// slots of slot_size bytes, NUL-terminated: each line cut at slot_size - 1
// characters, lines longer than 127 characters continuing in the next slot
// (they are read 127 at a time), at most max_lines slots. Returns the number
// of slots filled, -1 when the command cannot be run (logged). The command's
// exit status is not examined.
int execute_command(Argv cmd, char *dest, std::size_t slot_size, const LineFilter &filter = {}, int max_lines = 256);
// The first output line after the filter into out (cut to size - 1, empty
// when there is none). 0, or -1 when the command cannot be run (logged).
int read_command_line(Argv cmd, char *out, std::size_t size, const LineFilter &filter = {});
// `ubus call object method [arg]` (arg omitted when null): at most size - 1
// bytes of its output into buf, NUL-terminated. 0, or -1 when ubus cannot
// be run (logged). The exit status is not examined.
int ubus_call_get_json(const char *object, const char *method, const char *arg, char *buf, std::size_t size = 4096);
// The decimal number at the start of the first output line (up to 31
// characters); 0 when there is none or the command cannot be run (logged).
int read_command_int(Argv cmd);
// Runs cmd with the caller's standard output and error, as system() would;
// quiet sends both to /dev/null. Returns the exit status, -1 when the
// command cannot be run, 128+N when signal N ended it.
int run_command(Argv cmd, bool quiet = false);

// The command as one line for log messages: the arguments joined by blanks.
void argv_text(Argv cmd, char *out, std::size_t size);

}  // namespace hc
