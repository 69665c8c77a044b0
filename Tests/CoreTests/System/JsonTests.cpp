/*
 * Pins the JSON text the program writes and how strictly it reads values back. Writing sorts keys
 * and escapes slashes, and parsing must restore the original value. The typed readers differ in
 * what they do with a missing or mistyped member: required throws for both, optional throws for a
 * wrong type alone, lenient gives nothing. Base64 and reference date conversions are checked in
 * both directions.
 */
#include <gtest/gtest.h>

#include "Core/System/Json.hpp"

namespace json = core::json;

TEST(JsonTest, CompactOutputEscapesSlashes) {
    json::Json value = {{"url", "https://example.com/a"}, {"n", 3}};
    // The value was built with "url" first, so "n" in front shows that the output order comes from
    // the keys, not from insertion.
    EXPECT_EQ(json::dump(value), R"({"n":3,"url":"https:\/\/example.com\/a"})");
    EXPECT_EQ(json::parseOrThrow(json::dump(value)), value);
    EXPECT_EQ(json::dumpPretty(json::Json{{"b", 1}, {"a", "/"}}), "{\n  \"a\": \"\\/\",\n  \"b\": 1\n}");
    // Slashes at either end, in runs and none at all.
    struct Case {
        std::string text;
        std::string dumped;
    };
    const Case cases[] = {{"", R"("")"},           {"plain", R"("plain")"}, {"/", R"("\/")"},
                          {"//", R"("\/\/")"},     {"/a", R"("\/a")"},      {"a/", R"("a\/")"},
                          {"a//b/c", R"("a\/\/b\/c")"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::dump(c.text), c.dumped);
        EXPECT_EQ(json::parseOrThrow(c.dumped), c.text);
    }
}

TEST(JsonTest, StrictTypedReads) {
    const auto object = json::parseOrThrow(
        R"({"flag":true,"one":1,"three":3.0,"half":3.5,"text":"1","none":null,"list":["a","b"],"mixed":["a",1]})");
    EXPECT_EQ(json::required<bool>(object, "flag"), true);
    EXPECT_THROW(json::required<bool>(object, "one"), core::Error);  // no 1 for true
    // A number written with a fraction point still reads as an integer if it is whole: 3.0 gives
    // 3, while 3.5 throws instead of being rounded.
    EXPECT_EQ(json::required<std::int64_t>(object, "three"), 3);
    EXPECT_THROW(json::required<std::int64_t>(object, "half"), core::Error);
    EXPECT_THROW(json::required<std::string>(object, "one"), core::Error);  // no number for a string
    EXPECT_THROW(json::required<double>(object, "text"), core::Error);
    EXPECT_EQ(json::optional<std::string>(object, "none"), std::nullopt);  // null is absent
    EXPECT_EQ(json::optional<std::string>(object, "missing"), std::nullopt);
    EXPECT_THROW(json::required<std::string>(object, "none"), core::Error);
    EXPECT_THROW(json::optional<std::string>(object, "flag"), core::Error);
    EXPECT_EQ(json::lenient<std::string>(object, "flag"), std::nullopt);
    EXPECT_EQ(json::required<std::vector<std::string>>(object, "list"), (std::vector<std::string>{"a", "b"}));
    // One element of the wrong type fails the whole list; the good ones are not returned without
    // it.
    EXPECT_THROW(json::required<std::vector<std::string>>(object, "mixed"), core::Error);
    EXPECT_FALSE(json::parse("{\"a\":1} trailing"));
}

TEST(JsonTest, Base64IsStrict) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last row has an explicit length of 2 to keep its leading NUL. Its 16 bits split into
    // 000000, 001111 and 1111 padded to 111100, which are A, P and 8, and one "=" fills the group.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::base64Encode(c.bytes), c.text);
        EXPECT_EQ(json::base64Decode(c.text), c.bytes);
    }
    // Refused here are missing or excess padding, white space, text after the padding and a
    // character outside the alphabet.
    for (const char* bad : {"Zg", "Zg=", "Zm9v\n", "Zm 9v", "Z===", "Zg==Zg==", "Zm9*"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(json::base64Decode(bad), std::nullopt);
    }
}

TEST(JsonTest, ReferenceDateSeconds) {
    const auto reference = std::chrono::system_clock::from_time_t(978307200);
    EXPECT_DOUBLE_EQ(json::secondsSinceReferenceDate(reference), 0.0);
    // The half second must survive the trip through the clock's time point, so neither direction
    // may cut to whole seconds.
    EXPECT_DOUBLE_EQ(json::secondsSinceReferenceDate(json::fromSecondsSinceReferenceDate(123.5)), 123.5);
}
