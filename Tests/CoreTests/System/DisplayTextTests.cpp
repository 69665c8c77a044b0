/*
 * Checks how raw titles are made fit to display and where their length is limited. The first two
 * tests send strings through shown() and compare exact results: one covers what is removed,
 * replaced or isolated, the other the cap on length. The last test builds extension metadata and
 * asks the manifest validator about it, where an overlong name or title is reported as an issue
 * rather than shortened. Neither limit counts bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Extensions/Manifest/ManifestValidator.hpp"
#include "Core/System/DisplayText.hpp"
#include "Core/System/Text.hpp"

namespace {

using core::displaytext::shown;

// U+2068 opens a first strong isolate and U+2069 closes it, so right-to-left text inside cannot
// reorder what stands around it. The table expects the pair around the Hebrew and Arabic titles
// and around no other.
const std::string kIsolateStart = "\u2068";
const std::string kIsolateEnd = "\u2069";

TEST(DisplayText, HostileTitlesAreShownSafely) {
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // The NUL case states its length of 10, since a string built from the bare literal would end
    // at "Copy". "\x7f" and "D" are separate literals because a hex escape takes in every hex
    // digit that follows. In that row U+0085 becomes a space while U+009B and DEL vanish, which
    // gives "A BCD".
    const Case cases[] = {
        {"plain", "Word Count", "Word Count"},
        {"NUL", std::string("Copy\0Paste", 10), "CopyPaste"},
        {"ESC sequence", "\x1b[31mRed\x1b[0m", "[31mRed[0m"},
        {"CR/LF and tabs become one space", "Line one\r\n\tLine two\n", "Line one Line two"},
        {"C1 control and DEL", "A\u0085B\u009bC\x7f" "D", "A BCD"},
        {"right-to-left override removed",
         "Safe\u202Etxt.exe", "Safetxt.exe"},
        {"embeddings, isolates and marks removed", "\u202Ba\u2066b\u2069\u200Fc\u061C", "abc"},
        {"Hebrew isolated", "שלום 1", kIsolateStart + "שלום 1" + kIsolateEnd},
        {"Arabic with an override", "\u202Eمرحبا", kIsolateStart + "مرحبا" + kIsolateEnd},
        {"combining marks kept", "Cafe\u0301 e\u0308", "Cafe\u0301 e\u0308"},
        {"emoji sequences kept", "👩‍💻 Code 🇵🇹", "👩‍💻 Code 🇵🇹"},
        {"invalid UTF-8 replaced", "a\xff" "b", "a\uFFFD" "b"},
        {"only controls", "\x01\x02\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.title), c.expected);
    }
}

TEST(DisplayText, LongTitlesAreCutBetweenCharacters) {
    struct Case {
        const char* name;
        std::string title;
        // Counted in grapheme clusters with the ellipsis included: "abcdef" at 5 keeps four
        // letters and adds "…".
        std::size_t max;
        std::string expected;
    };
    const std::string family = "👨‍👩‍👧";  // one cluster of five scalars
    const Case cases[] = {
        {"exactly the cap", "abcde", 5, "abcde"},
        {"one past the cap", "abcdef", 5, "abcd…"},
        {"a cut before a space drops it", "abc defgh", 5, "abc…"},
        {"combining marks stay with their letter", "e\u0301e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301…"},
        {"an emoji sequence is never split", family + family + family, 2, family + "…"},
        {"a million characters", std::string(1'000'000, 'x'), 100, std::string(99, 'x') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = shown(c.title, c.max);
        EXPECT_EQ(result, c.expected);
        // At most, not exactly: "abc defgh" at 5 keeps "abc " and then loses the space, so the
        // result has four characters.
        EXPECT_LE(core::text::graphemeCount(result), c.max);
    }
}

TEST(DisplayText, TheValidatorRefusesATitleBeyondItsLimit) {
    auto action = core::ExtensionActionMetadata::make({.id = "a", .title = "Fine", .url = "https://example.com/{q}"});
    auto manifest = core::ExtensionMetadata::make({.identifier = "com.example.long", .name = "Example", .actions = {action}});
    EXPECT_EQ(core::ManifestValidator::sharedIssues(manifest), std::vector<core::ManifestValidationIssue>{});

    // The limit counts characters, not bytes: a title of that many two-byte characters passes.
    std::string accented;
    for (std::size_t i = 0; i < core::ManifestValidator::maxTitleCharacters; ++i) accented += "é";
    action = core::ExtensionActionMetadata::make({.id = "a", .title = accented, .url = "https://example.com/{q}"});
    manifest = core::ExtensionMetadata::make({.identifier = "com.example.long", .name = "Example", .actions = {action}});
    EXPECT_EQ(core::ManifestValidator::sharedIssues(manifest), std::vector<core::ManifestValidationIssue>{});

    action = core::ExtensionActionMetadata::make(
        {.id = "a", .title = std::string(1'000'000, 'x'), .url = "https://example.com/{q}"});
    manifest = core::ExtensionMetadata::make(
        {.identifier = "com.example.long", .name = std::string(1001, 'n'), .actions = {action}});
    const auto issues = core::ManifestValidator::sharedIssues(manifest);
    // Stops the test on any other count, because the next lines index both entries. The manifest's
    // own issue comes before those of its actions.
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].description(), "manifest: \"name\" is longer than 1000 characters");
    EXPECT_EQ(issues[1].description(), "actions[0]: \"title\" is longer than 1000 characters");
}

}  // namespace
