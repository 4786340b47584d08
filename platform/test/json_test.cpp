#include "platform/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tests/support/failing_allocator.h"

using platform::json_quote;
using platform::JsonObject;

TEST(Json, EscapesWhatWouldBreakTheDocument)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"it's $(x) `y`", "\"it's $(x) `y`\""},
        {"caf\xc3\xa9 / 2001:db8::1/64", "\"caf\xc3\xa9 / 2001:db8::1/64\""},
        {"", "\"\""},
    };
    for (const auto &c : cases) EXPECT_EQ(json_quote(c.in), c.out) << c.in;
}

TEST(Json, ObjectKeepsMemberOrderWithoutBlanks)
{
    JsonObject o;
    o.num("wanId", 1).boolean("napt", true).str("pppUser", "u\"1").raw("vid", "10");
    EXPECT_EQ(o.text(), "{\"wanId\":1,\"napt\":true,\"pppUser\":\"u\\\"1\",\"vid\":10}");
    EXPECT_EQ(JsonObject().text(), "{}");
}

TEST(Json, SpacedObjectHasOneBlankAfterColonsAndCommas)
{
    JsonObject o(platform::JsonStyle::Spaced);
    o.num("wanMode", 1).boolean("napt", false).str("bind", "00\"1").raw("vid", "10");
    EXPECT_EQ(o.text(), R"({"wanMode": 1, "napt": false, "bind": "00\"1", "vid": 10})");
    EXPECT_EQ(JsonObject(platform::JsonStyle::Spaced).text(), "{}");
}

// The document grows in a no-throw buffer: any allocation that fails leaves
// the object not ok(), never half a document that looks whole.
TEST(Json, ObjectThatRunsOutOfMemoryIsNotOk)
{
    auto build = [] {
        JsonObject o(platform::JsonStyle::Spaced);
        o.str("pppUser", std::string(100, 'u')).num("vid", 100).str("pppPwd", std::string(300, 'p'));
        const bool ok = o.ok();
        const std::string doc(o.finish().view());
        return std::make_pair(ok && o.ok(), doc);
    };
    const auto whole = build();
    ASSERT_TRUE(whole.first);
    EXPECT_EQ(whole.second.front(), '{');
    EXPECT_EQ(whole.second.back(), '}');

    rt::FailingAllocator alloc;
    build();
    const std::size_t n = alloc.calls();
    ASSERT_GT(n, 1u);
    for (std::size_t i = 0; i < n; ++i) {
        alloc.fail_only(i);
        EXPECT_FALSE(build().first) << "allocation " << i;
    }
    // take() hands the finished document over.
    alloc.fail_none();
    JsonObject o;
    platform::Buffer doc = o.num("wanId", 1).take();
    EXPECT_EQ(doc.view(), "{\"wanId\":1}");
}

// A daemon's document never goes out cut: text() after a failed growth ends
// the process, as the std::string it returns would have.
TEST(JsonDeathTest, TextOfADocumentThatRanOutOfMemoryEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            rt::FailingAllocator alloc;
            JsonObject o;
            o.num("wanId", 1);
            alloc.fail_after(0);
            o.str("pppPwd", std::string(4096, 'p'));
            alloc.fail_none();
            const std::string doc = o.text();
            std::fprintf(stderr, "handed out: %s\n", doc.c_str());
        },
        "out of memory");
}
