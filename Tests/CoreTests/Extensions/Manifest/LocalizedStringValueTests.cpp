/*
 * Checks how a text with per-language entries picks one for a locale, merges further entries and
 * converts to and from JSON. Tables of maps and locales drive resolve, and description is checked
 * against ICU's process-wide default locale. The JSON tests also fix which maps shrink to a plain
 * string and which input is refused.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"

namespace core {
namespace {

using Map = LocalizedStringValue::Map;

TEST(LocalizedStringValueTest, ResolvesByLocale) {
    struct Case {
        const char* name;
        Map values;
        const char* locale;
        const char* expected;
    };
    // An exact identifier wins over the bare language, after case and separators are normalised:
    // PT-br serves pt_BR. Chinese goes by script, so zh_Hant_HK accepts a zh_TW entry and zh_TW
    // finds zh-Hant. If the locale has no match, en comes before default, and the first entry is
    // the last resort: ja_JP gets E from default D, en E and fr F.
    const Case cases[] = {
        {"empty map", {}, "de_DE", ""},
        {"plain string anywhere", {{"default", "Hi"}}, "ja_JP", "Hi"},
        {"German entry for a German locale", {{"default", "Hi"}, {"de", "Hallo"}}, "de_DE", "Hallo"},
        {"default for a French locale", {{"default", "Hi"}, {"de", "Hallo"}}, "fr_FR", "Hi"},
        {"exact identifier", {{"pt_BR", "Olá BR"}, {"pt", "Olá"}}, "pt_BR", "Olá BR"},
        {"language of another region", {{"pt_BR", "Olá BR"}, {"pt", "Olá"}}, "pt_PT", "Olá"},
        {"identifier normalised", {{"PT-br", "Olá BR"}, {"pt", "Olá"}}, "pt_BR", "Olá BR"},
        {"script key in other case and separator", {{"ZH_hant", "繁"}, {"zh", "中"}}, "zh_Hant_TW", "繁"},
        {"traditional script through zh_TW", {{"zh_TW", "繁"}, {"en", "E"}}, "zh_Hant_HK", "繁"},
        {"traditional script through zh-HK", {{"zh-HK", "港"}, {"en", "E"}}, "zh_Hant_TW", "港"},
        {"simplified script through zh_CN", {{"zh_CN", "简"}, {"zh_TW", "繁"}}, "zh_Hans_SG", "简"},
        {"script inferred from the region", {{"zh-Hant", "繁"}, {"zh-Hans", "简"}}, "zh_TW", "繁"},
        {"en_US found only after en and en-US", {{"en_US", "US"}, {"fr", "F"}}, "ja_JP", "US"},
        {"en before default", {{"default", "D"}, {"en", "E"}, {"fr", "F"}}, "ja_JP", "E"},
        {"first entry when nothing else fits", {{"fr", "F"}, {"it", "I"}}, "ja_JP", "F"},
        {"C counts as English", {{"de", "Hallo"}, {"en", "Hello"}}, "C", "Hello"},
        {"POSIX with a codeset counts as English",
         {{"de", "Hallo"}, {"en", "Hello"}},
         "POSIX.UTF-8",
         "Hello"},
        {"dashed locale identifier", {{"pt_BR", "Olá BR"}, {"pt", "Olá"}}, "pt-BR", "Olá BR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalizedStringValue(c.values).resolve(c.locale), c.expected);
    }
}

TEST(LocalizedStringValueTest, DescriptionFollowsTheDefaultLocale) {
    const LocalizedStringValue value(Map{{"default", "Hi"}, {"de", "Hallo"}});
    // The default locale is shared by the whole process, so it is put back at the end. An ASSERT
    // in between would return before that happens.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_AT"), status);
    // de_AT has no entry of its own and falls back to the language entry de.
    EXPECT_EQ(value.description(), "Hallo");
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
    EXPECT_EQ(value.description(), "Hi");
    icu::Locale::setDefault(previous, status);
}

TEST(LocalizedStringValueTest, Merges) {
    const LocalizedStringValue base("Tool");
    // A plain string is stored under default. Merging other languages also copies it to en, so
    // English readers keep it. The extra parentheses stop the macro from splitting the braces at
    // their commas.
    EXPECT_EQ(base.merging(Map{{"de", "Werkzeug"}}).values,
              (Map{{"default", "Tool"}, {"en", "Tool"}, {"de", "Werkzeug"}}));
    // With nothing to add the value stays unchanged, without the additional en entry.
    EXPECT_EQ(base.merging(Map{}), base);
    EXPECT_EQ(base.merging(std::nullopt), base);
    const LocalizedStringValue withEnglish(Map{{"default", "D"}, {"en", "E"}});
    EXPECT_EQ(withEnglish.merging(Map{{"fr", "F"}}).values,
              (Map{{"default", "D"}, {"en", "E"}, {"fr", "F"}}));
    // On a duplicate key the incoming entry wins, while an existing en is not overwritten by
    // default.
    EXPECT_EQ(withEnglish.merging(Map{{"en", "E2"}}).values, (Map{{"default", "D"}, {"en", "E2"}}));

    // An empty map counts as absent, so the result is nullopt and not an empty value.
    EXPECT_EQ(LocalizedStringValue::merge(std::nullopt, Map{}), std::nullopt);
    EXPECT_EQ(LocalizedStringValue::merge(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(LocalizedStringValue::merge(std::nullopt, Map{{"de", "X"}}),
              LocalizedStringValue(Map{{"de", "X"}}));
    EXPECT_EQ(LocalizedStringValue::merge(base, std::nullopt), base);
}

TEST(LocalizedStringValueTest, JsonForms) {
    using json::Json;
    EXPECT_EQ(LocalizedStringValue("Hi").toJson(), Json("Hi"));
    // A lone en entry is written as a plain string and read back under default, so its language
    // key does not survive the round trip. A lone de entry stays an object.
    EXPECT_EQ(LocalizedStringValue(Map{{"en", "Hi"}}).toJson(), Json("Hi"));
    EXPECT_EQ(LocalizedStringValue::fromJson(LocalizedStringValue(Map{{"en", "Hi"}}).toJson()),
              LocalizedStringValue("Hi"));
    EXPECT_EQ(LocalizedStringValue(Map{{"de", "Hallo"}}).toJson(), Json::parse(R"({"de": "Hallo"})"));
    EXPECT_EQ(LocalizedStringValue(Map{}).toJson(), Json::object());
    EXPECT_EQ(LocalizedStringValue::fromJson(Json::parse(R"({"de": "Hallo", "en": "Hello"})")),
              LocalizedStringValue(Map{{"de", "Hallo"}, {"en", "Hello"}}));
    EXPECT_EQ(LocalizedStringValue::fromJson(Json::object()), LocalizedStringValue(Map{}));

    for (const char* text : {"3", "[\"a\"]", R"({"de": 1})", "null", "true"}) {
        SCOPED_TRACE(text);
        try {
            LocalizedStringValue::fromJson(Json::parse(text));
            // Reached if decoding succeeds; without it, accepted input would pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), "Expected String or [String: String] for LocalizedStringValue");
        }
    }
}

}  // namespace
}  // namespace core
