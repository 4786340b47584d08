// A client of the host bus backend for tests: one request line out, the
// answer back, over an object's Unix socket.
#pragma once

#include <string>

namespace rt {

// A connected client; retries for 2 s while the socket is not there yet, and
// reads give up after 20 s so a server that never answers fails the test
// instead of hanging it.
int bus_connect(const std::string &sock);
// Everything until the server closes; "(no end: ...)" when a read fails.
std::string bus_read_all(int fd);
bool bus_send(int fd, const std::string &text);
// One call: the line and a newline out, the whole answer back.
std::string bus_call(const std::string &sock, const std::string &line);

}  // namespace rt
