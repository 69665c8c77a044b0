/*
 * Pins down the rules that decide whether an element may be read and whether text found there is
 * worth returning. The first tests build gate policies, pass them through JSON and match roles
 * against them, with AT-SPI names first translated to the AX names a policy lists. The last two
 * feed strings with invisible characters to the sanitizer, which judges whether text is
 * substantial and trims it. The tests share no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include "Core/System/Error.hpp"
#include "Core/System/Json.hpp"
#include "Gleaner/AccessibilityRoles.hpp"
#include "Gleaner/SelectionGatePolicy.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {
namespace {

TEST(GatePolicyTest, PresetsAndJson) {
    const auto& strict = SelectionGatePolicy::defaultPolicy();
    const auto& lenient = SelectionGatePolicy::lenient();
    // The count is pinned so that a role added to or dropped from the default list shows up here.
    // The presets differ in their roles, while their allowed cursors are the same.
    EXPECT_EQ(strict.skipRoles.size(), 17u);
    EXPECT_TRUE(lenient.skipRoles.empty());
    EXPECT_EQ(strict.allowedCursors, lenient.allowedCursors);
    EXPECT_FALSE(strict.allowedCursors.contains(CursorClass::other));

    const auto decoded = selectionGatePolicyFromJson(toJson(strict));
    EXPECT_EQ(decoded, strict);
    // Each text is well-formed JSON, so the refusal has to come from the decoder: a missing key,
    // an unknown cursor name, a string where a list belongs, and an array as the root.
    for (const char* bad : {R"({"skipRoles": []})", R"({"allowedCursors": []})",
                            R"({"skipRoles": [], "allowedCursors": ["hand"]})",
                            R"({"skipRoles": "AXButton", "allowedCursors": []})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(selectionGatePolicyFromJson(core::json::parseOrThrow(bad)), core::Error);
    }
}

TEST(AccessibilityRolesTest, AtspiRoleMap) {
    const struct {
        const char* atspi;
        std::optional<std::string_view> role;
    } cases[] = {
        {"push button", "AXButton"},        {"toggle button", "AXCheckBox"},   {"check box", "AXCheckBox"},
        {"radio button", "AXRadioButton"},  {"entry", "AXTextField"},          {"text", "AXTextArea"},
        {"terminal", "AXTextArea"},         {"document web", "AXWebArea"},     {"document frame", "AXWebArea"},
        {"list box", "AXList"},             {"menu item", "AXMenuItem"},       {"check menu item", "AXMenuItem"},
        {"menu bar", "AXMenuBar"},          {"popup menu", "AXMenu"},          {"scroll bar", "AXScrollBar"},
        {"slider", "AXSlider"},             {"tool bar", "AXToolbar"},         {"color chooser", "AXColorWell"},
        {"date editor", "AXDateField"},     {"push button menu", "AXMenuButton"}, {"page tab", "AXRadioButton"},
        {"password text", "AXSecureTextField"}, {"Push Button", std::nullopt}, {"", std::nullopt},
        {"redundant object", std::nullopt},
    };
    // Names are matched exactly: "Push Button" with capitals, an empty name and an unlisted name
    // all give no role.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atspi);
        EXPECT_EQ(AccessibilityRoles::fromAtspiRoleName(c.atspi), c.role);
    }
    // Every mapped widget role that the default gate skips is reachable from AT-SPI.
    for (const char* atspi : {"push button", "check box", "radio button", "menu", "menu bar", "menu item",
                              "scroll bar", "slider", "tool bar", "color chooser", "date editor"}) {
        SCOPED_TRACE(atspi);
        const auto role = AccessibilityRoles::fromAtspiRoleName(atspi);
        // Ends the test here if there is no role, since the next line dereferences it.
        ASSERT_TRUE(role);
        EXPECT_TRUE(AccessibilityRoles::isSkipped(SelectionGatePolicy::defaultPolicy(), *role));
    }
}

TEST(AccessibilityRolesTest, PasswordFieldsAreAlwaysSkipped) {
    EXPECT_TRUE(AccessibilityRoles::isSkipped(SelectionGatePolicy::lenient(), "AXSecureTextField"));
    // With no skipped roles at all the password field is still refused, so that rule doesn't
    // depend on the policy's list.
    EXPECT_TRUE(AccessibilityRoles::isSkipped(SelectionGatePolicy{{}, {}}, "AXSecureTextField"));
    EXPECT_FALSE(AccessibilityRoles::isSkipped(SelectionGatePolicy::lenient(), "AXButton"));
    EXPECT_FALSE(AccessibilityRoles::isSkipped(SelectionGatePolicy::defaultPolicy(), "AXTextField"));
}

TEST(TextSanitizerTest, Substantial) {
    // The NUL is appended as a string of its own, because a string built from a plain literal ends
    // at the first NUL.
    const std::string invisible =
        " \t\n\r\u00A0\u200B\u200D\u200E\u202A\u202E\u2060\uFEFF\u2028\u3000\u0085" + std::string(1, '\0');
    const struct {
        const char* name;
        std::optional<std::string> text;
        bool expected;
    } cases[] = {
        {"nothing", std::nullopt, false},
        {"empty", "", false},
        {"invisible only", invisible, false},
        {"letter at the start", "a" + invisible, true},
        {"letter in the middle", invisible + "a" + invisible, true},
        {"letter at the end", invisible + "a", true},
        {"lone combining accent", "\u0301", true},
        {"emoji", "\U0001F600", true},
        {"soft hyphen is a format character", "\u00AD", false},
        {"invalid UTF-8 counts as visible", "\xFF", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One visible character in any position is enough. A lone accent and an undecodable byte
        // count as visible, while a soft hyphen doesn't.
        EXPECT_EQ(TextSanitizer::isSubstantial(c.text), c.expected);
    }
}

TEST(TextSanitizerTest, Sanitize) {
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt},
        {"inner zero-width space kept", "\u200Ba\u200Bb\u200B", "a\u200Bb"},
        {"white space trimmed", " \n\tword \u00A0", "word"},
        {"invisible only", "\u200B\uFEFF ", std::nullopt},
        {"inner white space kept", "  a  b  ", "a  b"},
        {"right-to-left text", "\u200F\u05E9\u05DC\u05D5\u05DD\u200E", "\u05E9\u05DC\u05D5\u05DD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the ends are trimmed: of the three zero-width spaces around "a" and "b", the outer
        // two go and the one between the letters stays. If nothing is left, the answer is nullopt
        // and not an empty string.
        EXPECT_EQ(TextSanitizer::sanitize(c.text), c.expected);
    }
}

}  // namespace
}  // namespace gleaner
