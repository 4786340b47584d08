#include "platform/alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/failing_allocator.h"

namespace {

using platform::mem_alloc;
using platform::mem_calloc;
using platform::mem_free;
using platform::mem_realloc;

// Five allocations in a row, as 'o' (got memory) and 'x' (null).
std::string pattern()
{
    std::string s;
    for (int i = 0; i < 5; ++i) {
        void *p = mem_alloc(16);
        s += p ? 'o' : 'x';
        mem_free(p);
    }
    return s;
}

TEST(Alloc, FailingAllocatorChoosesWhichAllocationsFail)
{
    rt::FailingAllocator fail;
    EXPECT_EQ(pattern(), "ooooo");
    EXPECT_EQ(fail.calls(), 5u);

    const struct {
        const char *what;
        void (rt::FailingAllocator::*arm)(std::size_t);
        std::size_t n;
        const char *pattern;
    } cases[] = {
        {"only the first", &rt::FailingAllocator::fail_only, 0, "xoooo"},
        {"only the third", &rt::FailingAllocator::fail_only, 2, "ooxoo"},
        {"after none", &rt::FailingAllocator::fail_after, 0, "xxxxx"},
        {"after two", &rt::FailingAllocator::fail_after, 2, "ooxxx"},
        {"after more than are made", &rt::FailingAllocator::fail_after, 9, "ooooo"},
    };
    for (const auto &c : cases) {
        (fail.*c.arm)(c.n);
        EXPECT_EQ(pattern(), c.pattern) << c.what;
        EXPECT_EQ(fail.calls(), 5u) << c.what;
        EXPECT_EQ(fail.failures(), static_cast<std::size_t>(std::count(c.pattern, c.pattern + 5, 'x'))) << c.what;
    }
    fail.fail_none();
    EXPECT_EQ(pattern(), "ooooo");
}

TEST(Alloc, HookRemovedWithTheFailingAllocator)
{
    {
        rt::FailingAllocator fail;
        fail.fail_after(0);
        EXPECT_EQ(pattern(), "xxxxx");
    }
    EXPECT_EQ(pattern(), "ooooo");
}

TEST(Alloc, CallocZeroesAndRefusesAnOverflowingSize)
{
    for (bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "through the hook" : "malloc");
        std::unique_ptr<rt::FailingAllocator> fail(hooked ? new rt::FailingAllocator : nullptr);
        auto *p = static_cast<uint8_t *>(mem_calloc(64, 4));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(p[i], 0) << i;
        mem_free(p);
        EXPECT_EQ(mem_calloc(SIZE_MAX / 2, 3), nullptr);
        if (fail) {
            EXPECT_EQ(fail->calls(), 1u) << "an overflowing size never reaches the hook";
        }
    }
}

TEST(Alloc, FailedReallocLeavesTheBlockAsItWas)
{
    auto *p = static_cast<char *>(mem_alloc(4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abc", 4);
    {
        rt::FailingAllocator fail;
        fail.fail_only(0);
        EXPECT_EQ(mem_realloc(p, 4096), nullptr);
        EXPECT_STREQ(p, "abc");
        auto *grown = static_cast<char *>(mem_realloc(p, 4096));
        ASSERT_NE(grown, nullptr);
        EXPECT_STREQ(grown, "abc");
        p = grown;
        EXPECT_EQ(fail.calls(), 2u);
    }
    mem_free(p);
}

}  // namespace
