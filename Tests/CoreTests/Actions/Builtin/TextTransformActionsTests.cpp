/*
 * Checks the case-changing actions and the word counter against real ICU behaviour; two of the
 * tests pin the default locale so that results do not depend on the machine. Enablement is tied to
 * effect: a style is offered when converting would alter the text, and the group when one of its
 * styles is. Other checks cover ids, stored style names, how the group picks its members from a
 * catalogue, and what counts as a word or a character.
 */
#include <gtest/gtest.h>

#include "Core/Actions/Builtin/TextTransformActions.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Actions/Builtin/ScopedLocale.hpp"

namespace core {
namespace {

using Style = CaseTransformAction::Style;
using testsupport::contextWithText;

TEST(TextTransformActionsTest, CaseStylesAreOfferedOnlyWhenTheyChangeTheText) {
    const testsupport::ScopedLocale locale("en_US");
    struct Case {
        std::string text;
        bool upper, lower, title;
    };
    // "ß" stays the same in lower case but becomes "SS" in upper and "Ss" in title case, so two of
    // its columns are true. Digits and the empty string have no case to change.
    const Case cases[] = {
        {"hello", true, false, true},
        {"HELLO WORLD", false, true, true},
        {"Hello World", true, true, false},
        {"2024-05-01", false, false, false},
        {"", false, false, false},
        {"ß", true, false, true},
    };
    for (const auto& c : cases) {
        const auto context = contextWithText(c.text);
        EXPECT_EQ(CaseTransformAction(Style::upper).isEnabled(context), c.upper) << c.text;
        EXPECT_EQ(CaseTransformAction(Style::lower).isEnabled(context), c.lower) << c.text;
        EXPECT_EQ(CaseTransformAction(Style::title).isEnabled(context), c.title) << c.text;
        // The group is enabled when at least one style is: "Hello World" qualifies through upper
        // and lower although title would leave it alone.
        EXPECT_EQ(TransformAction().isEnabled(context), c.upper || c.lower || c.title) << c.text;
    }

    // Title Case is offered exactly when it would change the text, however the words lie.
    for (const std::string text : {"hello World", "Hello world", "Hello World", "HeLLo", "iPhone", "McDonald",
                                    "don't stop", "Don't Stop", "e.g. This", "E.G. This", "3com Rocks", "3Com Rocks",
                                    "Hello\tworld", "Hello\nworld", "Hello\r\nWorld", "Ab.Cd", "ab_cd", "Ab_Cd",
                                    "Émile zola", "Émile Zola", "\u00fcber Alles"}) {
        const CaseTransformAction title(Style::title);
        EXPECT_EQ(title.isEnabled(contextWithText(text)), title.transformed(text) != text) << text;
    }

    // The placeholder text makes a result of another kind fail the comparison instead of
    // dereferencing a null pointer.
    const auto pasted = [](Style style, const std::string& text) {
        const auto result = CaseTransformAction(style).perform(contextWithText(text));
        return result.is<result::Paste>() ? result.as<result::Paste>()->text : std::string("<not paste>");
    };
    EXPECT_EQ(pasted(Style::title, "HELLO WORLD"), "Hello World");
    EXPECT_EQ(pasted(Style::lower, "HELLO WORLD"), "hello world");
    EXPECT_EQ(pasted(Style::upper, "straße"), "STRASSE");
    {
        // perform() gets no locale, so the default decides: Turkish turns i into a dotted capital
        // İ. This inner guard ends with the block and brings en_US back.
        const testsupport::ScopedLocale turkish("tr_TR");
        EXPECT_EQ(pasted(Style::upper, "istanbul"), "İSTANBUL");
    }
    EXPECT_EQ(CaseTransformAction(Style::upper).transformed("i", "tr_TR"), "İ");
    EXPECT_EQ(CaseTransformAction(Style::upper).transformed("i", "en_US"), "I");

    // Past the maximum text length nothing is converted, even with letters.
    const std::string huge(10485761, 'a');
    // The length is 10 × 1024 × 1024 + 1. The letters are lower case, so upper case would
    // otherwise be offered.
    EXPECT_FALSE(CaseTransformAction(Style::upper).isEnabled(contextWithText(huge)));
}

TEST(TextTransformActionsTest, IdentityAndMembers) {
    const std::pair<Style, const char*> ids[] = {{Style::upper, "builtin.transform.upper"},
                                                 {Style::lower, "builtin.transform.lower"},
                                                 {Style::title, "builtin.transform.title"}};
    for (const auto& [style, id] : ids) {
        const CaseTransformAction action(style);
        EXPECT_EQ(action.id(), id);
        EXPECT_EQ(fromRaw<Style>(toRaw(style)), style);
        EXPECT_TRUE(action.chrome().requiresLiveSelection());
        EXPECT_EQ(action.chrome().outputKind(), ExtensionOutputKind::text);
        EXPECT_FALSE(action.chrome().recommendedResult());
    }
    // Raw names are matched with their exact case, so "Upper" gives no style.
    EXPECT_FALSE(fromRaw<Style>("Upper"));

    const auto title = std::make_shared<CaseTransformAction>(Style::title);
    const auto upper = std::make_shared<CaseTransformAction>(Style::upper);
    const auto group = std::make_shared<TransformAction>();
    const ActionList catalogue = {title, std::make_shared<testsupport::MinimalAction>("builtin.transformer"), group,
                                  std::make_shared<testsupport::MinimalAction>("builtin.copy"), upper};
    // The members keep the catalogue's order, title before upper. "builtin.transformer" begins
    // with the group's id and must still stay out, as must the group itself.
    EXPECT_EQ(group->subActions(catalogue), (ActionList{title, upper}));
    EXPECT_EQ(group->chrome().popupBehavior(), ActionChrome::PopupBehavior::showSubActions);
    EXPECT_TRUE(group->perform(contextWithText("x")).is<result::None>());
}

TEST(TextTransformActionsTest, WordCount) {
    const testsupport::ScopedLocale locale("en_US");
    // Counts are words, then characters as a reader sees them. "one,two... three!" gives 3 and 17,
    // since punctuation parts words and still counts as characters. In the accented row the
    // combining mark and the skin tone add nothing: é, t, é, space and thumb make 5.
    const std::pair<const char*, WordCountAction::Counts> cases[] = {
        {"hello world", {2, 11}},
        {"hello", {1, 5}},
        {"one,two... three!", {3, 17}},
        {"two\nlines", {2, 9}},
        {"e\xCC\x81t\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {1, 5}},  // decomposed é, a toned thumb
        {"", {0, 0}},
    };
    for (const auto& [text, counts] : cases) EXPECT_EQ(WordCountAction::counts(text), counts) << text;

    const WordCountAction count;
    EXPECT_FALSE(count.isEnabled(contextWithText("hello")));
    EXPECT_TRUE(count.isEnabled(contextWithText("two\nwords")));
    // Offered exactly when the count finds two words, however they are parted.
    for (const std::string text : {"a b", "a  \t b", "1 2", "x\r\ny", "a.b", "a.b c", "can't stop", "- a", "a -",
                                   "a - b", "hello\xC2\xA0world", "\xC3\xA9 \xC3\xA9", "a\xCC\x81 b", "_ _", "a_b c"}) {
        EXPECT_EQ(count.isEnabled(contextWithText(text)), WordCountAction::counts(text).words > 1) << text;
    }
    const auto toast = count.perform(contextWithText("hello world"));
    ASSERT_TRUE(toast.is<result::Toast>());
    EXPECT_EQ(toast.as<result::Toast>()->feedback,
              (StatusFeedback{"Words: 2 · Characters: 11", StatusFeedback::Style::info, "number", false, true}));
    EXPECT_FALSE(toast.dismissesPopup());
}

}  // namespace
}  // namespace core
