#include "platform/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using platform::fixed_copy;
using platform::fixed_view;

TEST(FixedText, CopyCutsTerminatesAndZeroFills)
{
    const struct {
        const char *src;  // null: no text
        std::size_t size;
        std::string field;  // the first `size` bytes afterwards
        std::size_t copied;
    } cases[] = {
        {"abc", 6, std::string("abc\0\0\0", 6), 3},
        {"abcdef", 4, std::string("abc\0", 4), 3},
        {"abc", 4, std::string("abc\0", 4), 3},
        {"", 3, std::string(3, '\0'), 0},
        {nullptr, 3, std::string(3, '\0'), 0},
        {"abc", 1, std::string(1, '\0'), 0},
        {"abc", 0, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.src ? c.src : "(null)") + " into " + std::to_string(c.size));
        char dst[8];
        std::memset(dst, 'X', sizeof dst);
        EXPECT_EQ(fixed_copy(dst, c.size, c.src), c.copied);
        EXPECT_EQ(std::string(dst, c.size), c.field);
        EXPECT_EQ(std::string(dst + c.size, sizeof dst - c.size), std::string(sizeof dst - c.size, 'X'))
            << "wrote past the field";

        std::memset(dst, 'X', sizeof dst);
        const std::string_view sv = c.src ? std::string_view(c.src) : std::string_view();
        EXPECT_EQ(fixed_copy(dst, c.size, sv), c.copied);
        EXPECT_EQ(std::string(dst, c.size), c.field);
    }
}

TEST(FixedText, SourcesWithoutTerminatorAreReadOnlyToTheirEnd)
{
    // Exactly sized heap blocks: ASan reports any read past them.
    auto full = std::make_unique<char[]>(4);
    std::memcpy(full.get(), "wxyz", 4);
    EXPECT_EQ(fixed_view(full.get(), 4), "wxyz");
    EXPECT_EQ(fixed_view(full.get(), 2), "wx");
    EXPECT_EQ(fixed_view(full.get(), 0), "");
    EXPECT_EQ(fixed_view(static_cast<const char *>(nullptr), 4), "");

    char dst[8];
    EXPECT_EQ(fixed_copy(dst, sizeof dst, std::string_view(full.get(), 4)), 4u);
    EXPECT_STREQ(dst, "wxyz");
    EXPECT_EQ(fixed_copy(dst, 3, fixed_view(full.get(), 4)), 2u);
    EXPECT_STREQ(dst, "wx");

    const char holed[6] = {'a', 'b', '\0', 'z', 'z', 'z'};
    EXPECT_EQ(fixed_view(holed), "ab");
}

TEST(FixedText, ArrayFormsTakeTheFieldSize)
{
    struct Rec {
        char name[4];
        uint8_t raw[3];
        char after;
    } r{};
    r.after = 'A';
    EXPECT_EQ(fixed_copy(r.name, "toolong"), 3u);
    EXPECT_EQ(fixed_view(r.name), "too");
    EXPECT_EQ(fixed_copy(r.name, std::string("xy")), 2u);
    EXPECT_EQ(std::string(r.name, 4), std::string("xy\0\0", 4));
    std::memcpy(r.raw, "abc", 3);
    EXPECT_EQ(fixed_view(r.raw), "abc");
    EXPECT_EQ(r.after, 'A');
}

// Text from outside the router becomes valid UTF-8 whatever its bytes.
TEST(FixedText, Utf8ScrubReplacesEveryMalformedByte)
{
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        std::string in;
        std::size_t size;
        std::string out;
    } cases[] = {
        {"plain \"q\" \\ \n\t", 32, "plain \"q\" \\ \n\t"},  // control characters stay
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 32, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         32, "a" + R + "b"},
        {"\x80\xBF", 32, R + R},                  // stray continuation bytes
        {"\xC0\xAF", 32, R + R},                  // overlong '/'
        {"\xE0\x80\xAF", 32, R + R + R},          // overlong, three bytes
        {"\xED\xA0\x80", 32, R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", 32, R + R + R + R},  // past U+10FFFF
        {"ab\xE2\x82", 32, "ab" + R + R},         // cut at the end
        {"ab\xC3\xA9", 4, "ab"},                  // a character never split by the field end
        {"ab\xFF", 5, "ab"},                      // nor its replacement
        {"", 4, ""},
    };
    for (const auto &c : cases) {
        char field[32];
        std::memset(field, 'x', sizeof field);
        const std::size_t n = platform::utf8_scrub(field, c.size, c.in);
        EXPECT_EQ(std::string(field, n), c.out) << c.in;
        EXPECT_EQ(std::strlen(field), n) << c.in;
        for (std::size_t i = n; i < c.size; ++i) {
            EXPECT_EQ(field[i], '\0') << c.in;
        }
        if (c.size < sizeof field) {
            EXPECT_EQ(field[c.size], 'x') << c.in;
        }
    }
}

struct Pinned {
    uint8_t a;
    uint32_t b;
};
RT_PIN(Pinned, b, 4);
RT_PIN_SIZE(Pinned, 8);

}  // namespace
