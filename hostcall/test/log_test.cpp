// The debug log: the file as switch and threshold, the entry form and cut,
// and that a planted link never redirects root's writes.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"

namespace {

constexpr const char *kLog = "/tmp/lua_c_log";

TEST(Log, FirstLineIsTheThreshold)
{
    const struct {
        const char *first_line;
        int highest;  // highest level let through, -1 none
    } cases[] = {
        {"0", 0}, {"3", 3}, {"4", 4}, {"9", 4}, {"-1", 4}, {"abc", 0}, {" 2", 2}, {"2abc", 2},
    };
    for (const auto &c : cases)
        for (int level = 0; level <= 5; ++level)
            EXPECT_EQ(hc::log_threshold_passes(c.first_line, level), level <= c.highest)
                << "first line \"" << c.first_line << "\", level " << level;
}

TEST(Log, WritesOnlyWhileTheFileExists)
{
    hc_test::Root root;
    lua_c_log("nobody listens\n");
    EXPECT_FALSE(root.exists(kLog)) << "logging must never create the log";
    EXPECT_EQ(lua_c_get_log_debug(), 0);
    EXPECT_EQ(lua_log_level_check(0), 0);

    ASSERT_TRUE(root.write(kLog, "3\n"));
    EXPECT_EQ(lua_c_get_log_debug(), 1);
    lua_log_printf("zero\n");
    lua_log_error("one\n");
    lua_log_warning("two\n");
    lua_c_log("three %d\n", 3);
    lua_log_detail("four\n");
    lua_c_log(nullptr);
    std::string text = root.read(kLog);
    EXPECT_NE(text.find("): zero\n"), std::string::npos);
    EXPECT_NE(text.find("): one\n"), std::string::npos);
    EXPECT_NE(text.find("): two\n"), std::string::npos);
    EXPECT_NE(text.find("): three 3\n"), std::string::npos);
    EXPECT_EQ(text.find("four"), std::string::npos);
    EXPECT_EQ(text.rfind("3\n", 0), 0u) << "the threshold line stays first";
    EXPECT_EQ(lua_log_level_check(3), 1);
    EXPECT_EQ(lua_log_level_check(4), 0);
    EXPECT_EQ(lua_log_level_check(5), 0);
}

TEST(Log, EntryFormAndCut)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write(kLog, "4\n"));
    HC_ERR("Failed to get %s\r\n", "topology_show info");
    lua_c_log("%s\n", std::string(300, 'x').c_str());
    std::string text = root.read(kLog);
    std::size_t e1 = text.find('\n') + 1;
    std::size_t e2 = text.find('\n', e1) + 1;
    std::string first = text.substr(e1, e2 - e1), second = text.substr(e2);

    // Error(<stamp>): [<function>][<line>] message
    EXPECT_EQ(first.rfind("Error(", 0), 0u) << first;
    EXPECT_NE(first.find("): [TestBody]["), std::string::npos) << first;
    EXPECT_NE(first.find("] Failed to get topology_show info\r\n"), std::string::npos) << first;

    EXPECT_EQ(second.rfind("Debug(", 0), 0u);
    EXPECT_EQ(second.size(), 255u) << "an entry is cut to fit 256 bytes with its NUL";
    EXPECT_EQ(second.back(), 'x') << "the cut removed the line end";
}

TEST(Log, StampKeepsFiveDigitsBeforeThePoint)
{
    const struct {
        long sec, usec;
        const char *stamp;
    } cases[] = {
        {1700012345, 67890, "12345.67"},  // cut to 8 characters
        {1700012345, 5, "12345.5"},       // microseconds without leading zeros
        {1700012345, 999999, "12345.99"},
        {42, 123456, "42.12345"},  // short seconds: all of it, up to 8
        {12345, 0, "12345.0"},
    };
    for (const auto &c : cases) {
        char out[16];
        hc::log_stamp(c.sec, c.usec, out, sizeof out);
        EXPECT_STREQ(out, c.stamp) << c.sec << "." << c.usec;
    }
}

TEST(Log, PlantedLinkOrFifoIsNotWritten)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/etc/shadow", "0\nsecret\n"));
    ASSERT_EQ(symlink(root.file("/etc/shadow").c_str(), root.file(kLog).c_str()), 0);
    lua_log_printf("through the link\n");
    EXPECT_EQ(root.read("/etc/shadow"), "0\nsecret\n");
    EXPECT_EQ(lua_log_level_check(0), 0);

    ASSERT_EQ(unlink(root.file(kLog).c_str()), 0);
    ASSERT_EQ(mkfifo(root.file(kLog).c_str(), 0600), 0);
    lua_log_printf("into a fifo\n");  // must neither block nor write
    EXPECT_EQ(lua_log_level_check(0), 0);
}

TEST(Log, EmptyFileIsClosed)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write(kLog, ""));
    lua_log_printf("x\n");
    EXPECT_EQ(root.read(kLog), "") << "a first line that cannot be read closes the gate";
}

}  // namespace
