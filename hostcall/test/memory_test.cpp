// The agent's memory and string wrappers.
#include <sys/time.h>

#include <algorithm>
#include <cstring>

#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/failing_allocator.h"

namespace {

TEST(Memory, ComparisonsAreZeroOrOne)
{
    const struct {
        const char *a, *b;
        int rc;
    } cases[] = {{"abc", "abc", 0}, {"abc", "abd", 1}, {"abd", "abc", 1}, {"", "a", 1}, {"a", "", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(PLATFORM_STRCMP(c.a, c.b), c.rc) << c.a << " " << c.b;
        EXPECT_EQ(PLATFORM_MEMCMP(c.a, c.b, std::min(std::strlen(c.a), std::strlen(c.b)) + 1), c.rc)
            << c.a << " " << c.b;
    }
}

TEST(Memory, StringWrappersAreTheLibraryFunctions)
{
    char buf[16];
    EXPECT_EQ(PLATFORM_SNPRINTF(buf, sizeof buf, "%s-%d", "abcdefghij", 12345), 16);
    EXPECT_STREQ(buf, "abcdefghij-1234");
    PLATFORM_STRCPY(buf, "ab");
    PLATFORM_STRNCAT(buf, "cdef", 2);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(PLATFORM_STRLEN(buf), 4u);
    PLATFORM_MEMSET(buf, 'z', 2);
    PLATFORM_MEMCPY(buf + 2, "yy", 2);
    EXPECT_STREQ(buf, "zzyy");
}

TEST(Memory, AllocatorsForTheAgent)
{
    char *p = static_cast<char *>(PLATFORM_MALLOC(8));
    ASSERT_NE(p, nullptr);
    p = static_cast<char *>(PLATFORM_REALLOC(p, 64));
    ASSERT_NE(p, nullptr);
    PLATFORM_FREE(p);
    PLATFORM_FREE(nullptr);
    char *d = PLATFORM_STRDUP("copy");
    EXPECT_STREQ(d, "copy");
    PLATFORM_FREE(d);

    rt::FailingAllocator fail;
    fail.fail_after(0);
    EXPECT_EQ(PLATFORM_STRDUP("copy"), nullptr) << "a failed duplicate is null";
}

// Zero bytes is a request, not exhaustion: the agent gets a block it can
// free, whichever C library it runs on, and keeps running.
TEST(Memory, ZeroSizeIsABlockNotAnExit)
{
    void *z = PLATFORM_MALLOC(0);
    EXPECT_NE(z, nullptr);
    PLATFORM_FREE(z);
    void *p = PLATFORM_MALLOC(32);
    ASSERT_NE(p, nullptr);
    p = PLATFORM_REALLOC(p, 0);
    EXPECT_NE(p, nullptr);
    PLATFORM_FREE(p);
    p = PLATFORM_REALLOC(nullptr, 0);
    EXPECT_NE(p, nullptr);
    PLATFORM_FREE(p);
}

TEST(MemoryDeathTest, ExhaustionEndsTheAgentProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rt::FailingAllocator fail;
            fail.fail_after(0);
            PLATFORM_MALLOC(16);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            rt::FailingAllocator fail;
            fail.fail_after(0);
            PLATFORM_REALLOC(nullptr, 16);
        },
        testing::ExitedWithCode(1), "");
}

TEST(Memory, TimestampIsWallClockMilliseconds)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t before = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
    uint32_t ts = PLATFORM_GET_TIMESTAMP();
    EXPECT_LT(static_cast<uint32_t>(ts - before), 60000u) << "wraps at 32 bits, counts from the epoch";
}

}  // namespace
