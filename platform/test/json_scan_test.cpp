#include "platform/json_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace json = platform::json;

namespace {

constexpr std::size_t npos = json::npos;

// What `ubus call syswan all` prints: connection 1 lacks "mtu", 2 has one.
const char kAll[] =
    "{\n"
    "\t\"1\": {\n"
    "\t\t\"wanId\": 1,\n"
    "\t\t\"pppPwd\": \"a\\\"mtu\\\": 9 }{\",\n"
    "\t\t\"status\": true\n"
    "\t},\n"
    "\t\"2\": {\n"
    "\t\t\"wanId\": 2,\n"
    "\t\t\"mtu\": 1492\n"
    "\t}\n"
    "}\n";

TEST(JsonScanFindKey, FirstQuotedKeyFollowedByAColon)
{
    const std::string_view all = kAll;
    const std::size_t second = all.find("\"2\"");
    const struct {
        const char *text, *key;
        std::size_t from;
        json::Colon colon;
        std::size_t want;  // npos, or the offset just after the colon
    } cases[] = {
        {"{\"a\": 1}", "a", 0, json::Colon::after_blanks, 5},
        {"{\"a\" \t: 1}", "a", 0, json::Colon::after_blanks, 7},
        {"{\"a\" : 1}", "a", 0, json::Colon::adjacent, npos},
        {"{\"a\":1}", "a", 0, json::Colon::adjacent, 5},
        {"{\"xa\": 1, \"ab\": 2}", "a", 0, json::Colon::after_blanks, npos},
        {"{\"b\": \"a\", \"c\": \"a\"}", "a", 0, json::Colon::after_blanks, npos},       // only as a value
        {"{\"n\": \"\\\"a\\\": 5\", \"a\": 7}", "a", 0, json::Colon::after_blanks, 22},  // not inside a text
        {"{\"a\": 1, \"a\": 2}", "a", 2, json::Colon::after_blanks, 13},                 // from a start point
        {"{\"a\": 1}", "a", 9, json::Colon::after_blanks, npos},                         // from beyond the end
        {"{\"\": 1}", "", 0, json::Colon::after_blanks, 4},
        {"{\"a\"", "a", 0, json::Colon::after_blanks, npos},
        {"", "a", 0, json::Colon::after_blanks, npos},
    };
    for (const auto &c : cases) EXPECT_EQ(json::find_key(c.text, c.key, c.from, c.colon), c.want) << c.text;

    // A key the first connection lacks is found in a later one; the "mtu"
    // inside connection 1's password is not a key.
    const std::size_t mtu = json::find_key(all, "mtu");
    ASSERT_NE(mtu, npos);
    EXPECT_GT(mtu, second);
    long long v = 0;
    EXPECT_TRUE(json::get_int(all, "mtu", v));
    EXPECT_EQ(v, 1492);
    EXPECT_TRUE(json::get_int(all, "wanId", v, second));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(json::get_int(all, "status", v));
    EXPECT_EQ(v, 1);
}

TEST(JsonScanReadInt, NumbersAndWords)
{
    const struct {
        const char *text;
        bool ok;
        long long value;
        std::size_t end;
    } cases[] = {
        {" \t\r\n12,", true, 12, 6},
        {"-3}", true, -3, 2},
        {"+4", true, 4, 2},
        {"007", true, 7, 3},
        {"12.5", true, 12, 2},
        {"true,", true, 1, 4},
        {"false}", true, 0, 5},
        {"9223372036854775807", true, 9223372036854775807LL, 19},
        {"-9223372036854775808", true, -9223372036854775807LL - 1, 20},
        {"9223372036854775808", false, 0, 0},
        {"-9223372036854775809", false, 0, 0},
        {"99999999999999999999999", false, 0, 0},
        {"tru", false, 0, 0},
        {"\"1\"", false, 0, 0},  // a quoted number is a text
        {"-", false, 0, 0},
        {"- 1", false, 0, 0},
        {"x", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        long long v = 42;
        std::size_t end = 99;
        EXPECT_EQ(json::read_int(c.text, 0, v, &end), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 42) << c.text;
        EXPECT_EQ(end, c.ok ? c.end : 99u) << c.text;
    }
}

TEST(JsonScanReadString, EscapesDecodedOrKeptAsWritten)
{
    const struct {
        const char *text;
        bool ok;
        std::string value;
    } cases[] = {
        {"\"plain\"", true, "plain"},
        {" \t\r\n\"x\"", true, "x"},
        {"\"\"", true, ""},
        {R"("q\"u\\o\/x\b\f\n\r\t")", true, "q\"u\\o/x\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", true, "A\xc3\xa9\xe2\x82\xac"},
        {R"("\ud83d\ude00")", true, "\xf0\x9f\x98\x80"},  // a surrogate pair
        {R"("a\u0000b")", true, "a\\u0000b"},             // no NUL in a C text
        {R"("\ud83d x")", true, "\\ud83d x"},             // lone high half
        {R"("\ud83d\u0041")", true, "\\ud83dA"},          // high half without its low half
        {R"("\ude00")", true, "\\ude00"},                 // lone low half
        {R"("\q\u12\uZZZZ")", true, "\\q\\u12\\uZZZZ"},
        {"\"caf\xc3\xa9\"", true, "caf\xc3\xa9"},  // raw UTF-8 passes
        {R"("unterminated)", false, ""},
        {R"("ends in \")", false, ""},
        {R"("ends in \\)", false, ""},
        {"x\"y\"", false, ""},  // no quoted text here
        {"1", false, ""},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        std::string s = "stale";
        EXPECT_EQ(json::read_string(c.text, 0, s), c.ok) << c.text;
        EXPECT_EQ(s, c.value) << c.text;
        char f[64];
        std::memset(f, 'z', sizeof f);
        EXPECT_EQ(json::read_string(c.text, 0, f, sizeof f), c.ok) << c.text;
        EXPECT_EQ(std::string(f), c.value) << c.text;
    }
}

TEST(JsonScanReadString, FixedFieldsAreCutAndZeroFilled)
{
    const struct {
        const char *text;
        std::size_t size;
        std::string value;
    } cases[] = {
        {"\"abcdef\"", 4, "abc"},
        {"\"abc\"", 4, "abc"},
        {R"("ab\u00e9")", 4, "ab"},  // the two bytes of é do not fit in one
        {R"("a\u00e9")", 4, "a\xc3\xa9"},
        {R"("\"\"\"\"")", 4, "\"\"\""},
        {"\"abc\"", 1, ""},
    };
    for (const auto &c : cases) {
        char f[8];
        std::memset(f, 'z', sizeof f);
        std::size_t end = 0;
        EXPECT_TRUE(json::read_string(c.text, 0, f, c.size, &end)) << c.text;
        EXPECT_EQ(std::string(f), c.value) << c.text;
        EXPECT_EQ(end, std::strlen(c.text)) << "past the closing quote, however much was kept: " << c.text;
        for (std::size_t i = c.value.size(); i < c.size; ++i) EXPECT_EQ(f[i], '\0') << c.text << " byte " << i;
        EXPECT_EQ(f[c.size], 'z') << "nothing written past the field: " << c.text;
    }
    char untouched = 'z';
    EXPECT_TRUE(json::read_string("\"abc\"", 0, &untouched, 0));
    EXPECT_EQ(untouched, 'z');

    char f[8] = "stale";
    EXPECT_FALSE(json::get_string("{\"a\": 1}", "b", f, sizeof f));
    EXPECT_STREQ(f, "");
    EXPECT_TRUE(json::get_string("{\"a\": \"v\", \"b\": \"w\"}", "b", f, sizeof f));
    EXPECT_STREQ(f, "w");
}

// No read past the end, and a text is only ever read whole.
TEST(JsonScanReadString, TruncatedInputAtEveryByte)
{
    const std::string doc = R"({"a": "x\u00e9\"y\ud83d\ude00", "n": -12, "o": {"k": "}"}})";
    const std::size_t a_end = doc.find(", \"n\"");
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        // A copy of exactly n bytes, so ASan sees any read beyond.
        const std::string cut = doc.substr(0, n);
        const std::string_view t(cut.data(), cut.size());
        std::string s;
        const bool got = json::get_string(t, "a", s);
        EXPECT_EQ(got, n >= a_end) << n;
        EXPECT_EQ(s, got ? "x\xc3\xa9\"y\xf0\x9f\x98\x80" : "") << n;
        char f[4];
        EXPECT_EQ(json::get_string(t, "a", f, sizeof f), got) << n;
        long long v = 0;
        v = 0;
        json::get_int(t, "n", v);
        EXPECT_TRUE(v == 0 || v == -1 || v == -12) << n;
        const auto obj = json::next_object(t, 1);
        const bool whole = obj.first != npos;
        EXPECT_EQ(whole ? t.substr(obj.first, obj.second - obj.first) : R"({"k": "}"})", R"({"k": "}"})") << n;
        for (std::size_t p = 0; p < n; ++p)
            if (t[p] == '\\') {
                std::string e;
                json::decode_escape(t, p, e);
            }
    }
}

TEST(JsonScanNextObject, FromBraceToTheNextBraceOutsideTexts)
{
    const std::string_view all = kAll;
    auto first = json::next_object(all, 1);
    ASSERT_NE(first.first, npos);
    const std::string_view one = all.substr(first.first, first.second - first.first);
    EXPECT_EQ(one.front(), '{');
    EXPECT_EQ(one.back(), '}');
    EXPECT_NE(one.find("\"status\": true"), npos) << "the braces inside the password do not end it";
    long long v = 0;
    EXPECT_FALSE(json::get_int(one, "mtu", v)) << "searches stay within the object";

    auto second = json::next_object(all, first.second);
    ASSERT_NE(second.first, npos);
    EXPECT_TRUE(json::get_int(all.substr(second.first, second.second - second.first), "mtu", v));
    EXPECT_EQ(v, 1492);
    EXPECT_EQ(json::next_object(all, second.second).first, npos);

    const std::pair<std::size_t, std::size_t> none{npos, npos};
    EXPECT_EQ(json::next_object("[1, 2]", 0), none);
    EXPECT_EQ(json::next_object("{\"a\": 1", 0), none);
    EXPECT_EQ(json::next_object("\"{\" {}", 0), (std::pair<std::size_t, std::size_t>{4, 6}));
    EXPECT_EQ(json::next_object("{}", 3), none);
}

// Each member of an object: the decoded key and the value's text as written.
TEST(JsonScanNextMember, KeysAndValueSpans)
{
    using Members = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *text;
        Members want;  // the members read before next_member says no more
    } cases[] = {
        {"{}", {}},
        {"{ \"a\" :1,\"b\": -2.5e3 ,\n\t\"c\": null}", {{"a", "1"}, {"b", "-2.5e3"}, {"c", "null"}}},
        {"{\"p\": \"x\\\"}{, \\\\\", \"s\": true}", {{"p", "\"x\\\"}{, \\\\\""}, {"s", "true"}}},
        {"{\"k\\u00e9\\\"\": \"\"}", {{"k\xc3\xa9\"", "\"\""}}},
        {"{\"a\": [1, \"]\", {\"b\": [2]}], \"c\": 3}", {{"a", "[1, \"]\", {\"b\": [2]}]"}, {"c", "3"}}},
        {"{\"a\": 1 \"b\": 2}", {{"a", "1"}, {"b", "2"}}},  // a missing comma is let pass
        {"{\"a\" 1}", {}},
        {"{\"a\": }", {}},
        {"{\"a\":", {}},
        {"{\"a\": \"open", {}},
        {"{\"a\": [1, 2}", {}},
        {"{\"a\": 1, 2: 3}", {{"a", "1"}}},
        {"{,}", {}},
    };
    for (const auto &c : cases) {
        const std::string_view t = c.text;
        std::size_t pos = 1;
        json::Member m;
        Members got;
        while (json::next_member(t, pos, m)) {
            got.emplace_back(m.key, std::string(t.substr(m.value, m.end - m.value)));
            EXPECT_EQ(pos, m.end) << c.text;
        }
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(JsonScanIsLiteral, NumbersAndWordsWhole)
{
    for (const char *yes : {"0", "-0", "12", "1.5", "-1.5e+3", "1E9", "2e-1", "true", "false", "null"})
        EXPECT_TRUE(json::is_literal(yes)) << yes;
    for (const char *no : {"", "-", "01", "1.", ".5", "1e", "1e+", "+1", "tru", "1 ", "0x10", "NaN", "\"1\"", "True"})
        EXPECT_FALSE(json::is_literal(no)) << no;
}

TEST(JsonScanDecodeEscape, OneEscapeAtATime)
{
    const struct {
        const char *text;
        std::size_t used;
        std::string out;
    } cases[] = {
        {R"(\n)", 2, "\n"},
        {R"(\/x)", 2, "/"},
        {R"(\u00e9)", 6, "\xc3\xa9"},
        {R"(\u0000)", 6, std::string(1, '\0')},  // valid JSON: the caller decides
        {R"(\uD83D\uDE00)", 12, "\xf0\x9f\x98\x80"},
        {R"(\uD83D)", 0, ""},
        {R"(\uDE00)", 0, ""},
        {R"(\u00e)", 0, ""},
        {R"(\x)", 0, ""},
        {R"(\)", 0, ""},
        {"n", 0, ""},
    };
    for (const auto &c : cases) {
        std::string out = ">";
        EXPECT_EQ(json::decode_escape(c.text, 0, out), c.used) << c.text;
        EXPECT_EQ(out, ">" + c.out) << c.text;
    }
}

}  // namespace
