#include "tests/support/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonReader, DocumentsTheCodeWrites)
{
    auto v = rt::json::parse(R"({"wanId": 1, "mtu": -1.5e3, "on": true, "x": null,
        "name": "a\/b \"q\" \u00e9\ud83d\ude00 raw\udc80\udcff", "list": [1, {"k": "v"}], "wanId": 2})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get("wanId")->text, "2") << "the last of a repeated key";
    EXPECT_EQ(v->get("mtu")->text, "-1.5e3") << "numbers as written";
    EXPECT_EQ(v->get("mtu")->number, -1500);
    EXPECT_TRUE(v->get("on")->boolean);
    EXPECT_TRUE(v->get("x")->is_null());
    EXPECT_EQ(v->get("name")->text, "a/b \"q\" \xc3\xa9\xf0\x9f\x98\x80 raw\x80\xff");
    EXPECT_EQ(v->get("list")->items[1].get("k")->text, "v");
    EXPECT_EQ(v->get("absent"), nullptr);
    EXPECT_EQ(v->members.size(), 7u);
}

TEST(JsonReader, RejectsWhatIsNotOneDocument)
{
    const char *bad[] = {
        "",
        "{",
        "{\"a\": 1} x",
        "{\"a\" 1}",
        "{\"a\": \"x\ny\"}",
        "[1,]",
        "{\"a\": 01x}",
        "\"\\ud800\"",
        "\"\\udc7f\"",
        "\"\\q\"",
        "\"abc",
        "tru",
        "{\"a\": 1,}",
        "-",
        "\"\\u12\"",
    };
    for (const char *b : bad) EXPECT_FALSE(rt::json::parse(b)) << b;
    std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_FALSE(rt::json::parse(deep)) << "depth";
}

}  // namespace
