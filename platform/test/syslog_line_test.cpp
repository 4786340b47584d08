#include "platform/syslog_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/syslog_capture.h"

namespace {

TEST(SyslogLine, SinkTakesEachFormattedLineWithItsPriority)
{
    rt::SyslogCapture capture;
    platform::syslog_line(LOG_INFO, "zkt_fw: set %s=%d", "a.b.c", 1);
    platform::syslog_line(LOG_ERR, "%s", std::string(600, 'x').c_str());
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].priority, LOG_INFO);
    EXPECT_EQ(lines[0].text, "zkt_fw: set a.b.c=1");
    EXPECT_EQ(lines[1].priority, LOG_ERR);
    EXPECT_EQ(lines[1].text, std::string(511, 'x'));
}

}  // namespace
