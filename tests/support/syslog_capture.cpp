#include "tests/support/syslog_capture.h"

#include <mutex>

#include "platform/syslog_line.h"

namespace rt {

namespace {

std::mutex g_lock;
std::vector<SyslogLine> g_lines;

void keep(int priority, const char *line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back({priority, line});
}

}  // namespace

SyslogCapture::SyslogCapture()
{
    clear();
    platform::set_syslog_sink(keep);
}

SyslogCapture::~SyslogCapture() { platform::set_syslog_sink(nullptr); }

std::vector<SyslogLine> SyslogCapture::lines() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lines;
}

std::vector<std::string> SyslogCapture::texts() const
{
    std::vector<std::string> out;
    for (const auto &l : lines()) out.push_back(l.text);
    return out;
}

std::vector<std::string> SyslogCapture::matching(const std::string &part) const
{
    std::vector<std::string> out;
    for (const auto &l : lines())
        if (l.text.find(part) != std::string::npos) out.push_back(l.text);
    return out;
}

void SyslogCapture::clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.clear();
}

}  // namespace rt
