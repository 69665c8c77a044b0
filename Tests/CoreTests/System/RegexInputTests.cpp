#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "Core/System/Regex.hpp"

namespace {

/// `text` converted whole by ICU, U+FFFD in place of what is not UTF-8, and back to UTF-8.
std::string convertedWhole(const std::string& text) {
    std::u16string wide(text.size() + 1, u'\0');
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, &substitutions, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::string back(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t backLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(back.data(), static_cast<int32_t>(back.size()), &backLength, wide.data(), length, &status);
    back.resize(static_cast<std::size_t>(backLength));
    return back;
}

// The search input converts as ICU converts the whole text, ASCII runs and the bytes between them
// alike, and every character's byte range lies where it stands in the text as given.
TEST(RegexInputTest, ConvertsAsTheWholeTextWouldAndKeepsByteOffsets) {
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 4096; ++i) {
        // Mostly ASCII with bytes of every kind between, so that runs of both meet at every offset.
        noise.push_back(static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26));
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"short ASCII", "abc"},
        {"ASCII across blocks of eight", "the quick brown fox jumps over the lazy dog"},
        {"two, three and four bytes", "r\xC3\xA4ume \xE2\x82\xAC 12345678 \xF0\x9D\x84\x9E end"},
        {"a sequence cut by ASCII", "abc\xE2\x80" "defghijk"},
        {"a sequence cut by the end", "abcdefgh\xF0\x9F\x98"},
        {"bytes that are never UTF-8", "\xFF\xFE" "abcdefghij\xC0\xAF"},
        {"a lone continuation byte first", "\x80" "abcdefghijklmnop"},
        {"an encoded surrogate", "x\xED\xA0\x80y"},
        {"noise", noise},
    };
    const auto anyCharacter = core::Regex::make("(?s).", {.timeLimit = 0});
    ASSERT_TRUE(anyCharacter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto matches = anyCharacter->allMatches(core::RegexInput(c.text));
        std::string joined;
        std::size_t expectedBegin = 0;
        bool contiguous = true;
        for (const auto& match : matches) {
            joined += match.matched;
            contiguous = contiguous && match.begin == expectedBegin && match.end > match.begin;
            expectedBegin = match.end;
        }
        EXPECT_EQ(joined, convertedWhole(c.text));
        EXPECT_TRUE(contiguous);
        EXPECT_EQ(expectedBegin, c.text.size());
    }
}

}  // namespace
