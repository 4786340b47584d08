// Catches the lines the code under test sends to syslog through
// platform::syslog_line, so a test checks what was reported and nothing
// reaches the host's log. One at a time per process.
#pragma once

#include <string>
#include <vector>

namespace rt {

struct SyslogLine {
    int priority;
    std::string text;
};

class SyslogCapture {
public:
    SyslogCapture();   // installs the sink
    ~SyslogCapture();  // removes it
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    std::vector<SyslogLine> lines() const;
    std::vector<std::string> texts() const;
    // The lines caught so far that contain `part`.
    std::vector<std::string> matching(const std::string &part) const;
    void clear();
};

}  // namespace rt
