#include "platform/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/failing_allocator.h"

namespace {

using platform::Buffer;

TEST(Buffer, GrowsAndStaysTerminated)
{
    Buffer b;
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_TRUE(b.empty());
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_TRUE(b.append(piece));
        expected += piece;
    }
    ASSERT_TRUE(b.push('\0'));  // bytes, not only text
    expected.push_back('\0');
    EXPECT_EQ(b.view(), expected);
    EXPECT_EQ(b.c_str()[b.size()], '\0');
    b.truncate(3);
    EXPECT_STREQ(b.c_str(), "0,1");
    b.truncate(10);
    EXPECT_EQ(b.view(), "0,1");

    Buffer moved(std::move(b));
    EXPECT_EQ(moved.view(), "0,1");
    EXPECT_TRUE(b.empty());
    EXPECT_STREQ(b.c_str(), "");
    b = std::move(moved);
    EXPECT_EQ(b.view(), "0,1");
}

// A growth that fails keeps what was there, refuses every later append, and
// is forgotten by clear().
TEST(Buffer, FailedGrowthKeepsTheContentsAndSticks)
{
    rt::FailingAllocator alloc;
    Buffer b;
    ASSERT_TRUE(b.append("abc"));
    alloc.fail_only(0);
    EXPECT_FALSE(b.append(std::string(100, 'x')));  // past the first 64 bytes: a growth
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(b.view(), "abc");
    EXPECT_FALSE(b.append("d")) << "fits, but the buffer has failed";
    EXPECT_EQ(b.view(), "abc");
    b.clear();
    EXPECT_TRUE(b.ok());
    EXPECT_TRUE(b.append("d"));
    EXPECT_EQ(b.view(), "d");

    Buffer fresh;
    alloc.fail_only(0);
    EXPECT_FALSE(fresh.push('x'));
    EXPECT_STREQ(fresh.c_str(), "");

    // A size that cannot be had is refused without asking for it.
    Buffer huge;
    alloc.fail_none();
    EXPECT_FALSE(huge.reserve(static_cast<std::size_t>(-1) / 2));
    EXPECT_EQ(alloc.calls(), 0u);
    EXPECT_FALSE(huge.ok());
}

}  // namespace
