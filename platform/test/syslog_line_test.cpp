#include "platform/syslog_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, std::string>> g_lines;
void keep(int priority, const char *line) { g_lines.emplace_back(priority, line); }

TEST(SyslogLine, SinkTakesEachFormattedLineWithItsPriority)
{
    g_lines.clear();
    platform::set_syslog_sink(keep);
    platform::syslog_line(LOG_INFO, "zkt_fw: set %s=%d", "a.b.c", 1);
    platform::syslog_line(LOG_ERR, "%s", std::string(600, 'x').c_str());
    platform::set_syslog_sink(nullptr);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], (std::pair<int, std::string>{LOG_INFO, "zkt_fw: set a.b.c=1"}));
    EXPECT_EQ(g_lines[1].first, LOG_ERR);
    EXPECT_EQ(g_lines[1].second, std::string(511, 'x'));
}

}  // namespace
