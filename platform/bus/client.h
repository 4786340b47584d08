// The bus client: questions to other processes' bus objects, answered as the
// ubus command-line client answers them, so a caller reads the same text
// whichever way it was asked.
//
// Two backends. Where the program is built with libubus, one connection to
// ubusd is kept open for the life of the process and opened again when ubusd
// restarts; a question that finds no ubusd is put to the `ubus` command
// instead, so it is answered exactly as before. Without libubus (the sandbox,
// a development host) every question runs the command through the runner.
#pragma once

#include <cstddef>
#include <string>

namespace platform::bus {

struct CallOptions {
    std::size_t max_output = 65536;  // bytes kept of the answer
    int timeout_ms = 10000;          // 0: as long as the command takes (ubus gives up after 30 s)
};

// How the last question of this thread was answered.
enum class Via { nothing, connection, command };

// `ubus call OBJECT METHOD [ARG]` (ARG, a JSON object, left out when null).
// The answer goes to *out (when given) as the command prints it: each reply
// table indented with tabs, one line per member, and a newline after it.
// Returns what the command exits with: 0, a ubus status code or its
// negation as an exit status, or -1 when the question could not be put at
// all (no command either). Only a time-out shows differently: the
// connection gives up after timeout_ms as the command does after 30 s
// (status 7, exit 249), the runner kills the command (137).
int call(const char *object, const char *method, const char *arg, std::string *out, const CallOptions &opt = {});

// `ubus -S list PATH`: 0 when an object matches PATH (a name, or a pattern
// ending in '*'), and then *out (when given) holds their names, one a line;
// otherwise as call().
int list(const char *path, std::string *out = nullptr, const CallOptions &opt = {});

Via last_via();

// Where ubusd's socket lies: under root (NULL or "" on the router). Closes
// the connection; the next question opens one there. For tests and the
// proof against a real ubusd.
void set_root(const char *root);

}  // namespace platform::bus
