/*
 * Covers the copy, cut and paste actions: which result each returns, when each is enabled, and how
 * they present themselves. Copy has two result forms, depending on whether the selection carries
 * more than plain text. The presentation test switches the process-wide ICU locale and restores it
 * at the end, and the last test filters a catalogue by the marker type for actions that need
 * somewhere to paste.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>

#include "Core/Actions/Builtin/ClipboardActions.hpp"
#include "Core/System/Localization.hpp"

namespace core {
namespace {

// Sets plain text alone; tests that need HTML or other flavors add them to the returned context.
ActionContext selecting(std::string text) {
    ActionContext context;
    context.selection.text = std::move(text);
    return context;
}

TEST(ClipboardActionsTest, CopyKeepsRichRepresentationsWhenThereAreAny) {
    const CopyAction copy;
    // With plain text alone the simple Copy result is enough. One richer representation, be it
    // HTML or a custom flavor, switches to CopyContent, which still carries the plain text.
    const auto plain = copy.perform(selecting("a b"));
    ASSERT_TRUE(plain.is<result::Copy>());
    EXPECT_EQ(plain.as<result::Copy>()->text, "a b");

    auto withHTML = selecting("a b");
    withHTML.selection.html = "<b>a</b> b";
    const auto html = copy.perform(withHTML);
    ASSERT_TRUE(html.is<result::CopyContent>());
    EXPECT_EQ(html.as<result::CopyContent>()->content,
              (RichPasteboardPayload{"a b", std::nullopt, "<b>a</b> b", {}}));

    auto withFlavor = selecting("a");
    // The bytes are not printable text, so this also shows that a flavor is passed on unchanged.
    withFlavor.selection.flavors = {{"application/x-custom", "\x01\x02"}};
    const auto flavored = copy.perform(withFlavor);
    ASSERT_TRUE(flavored.is<result::CopyContent>());
    EXPECT_EQ(
        flavored.as<result::CopyContent>()->content,
        (RichPasteboardPayload{"a", std::nullopt, std::nullopt, {{"application/x-custom", "\x01\x02"}}}));
}

TEST(ClipboardActionsTest, EnablementAndResults) {
    const CopyAction copy;
    const CutAction cut;
    const PasteAction paste;
    EXPECT_FALSE(copy.isEnabled(selecting("")));
    EXPECT_FALSE(cut.isEnabled(selecting("")));
    // Unlike actions that trim first, copy and cut treat a single blank as content. Paste needs no
    // selection at all.
    EXPECT_TRUE(copy.isEnabled(selecting(" ")));
    EXPECT_TRUE(cut.isEnabled(selecting(" ")));
    EXPECT_TRUE(paste.isEnabled(selecting("")));

    const auto cutResult = cut.perform(selecting(" x "));
    ASSERT_TRUE(cutResult.is<result::Cut>());
    // The surrounding blanks must survive, since what is cut has to equal what disappears from the
    // document.
    EXPECT_EQ(cutResult.as<result::Cut>()->text, " x ");
    EXPECT_TRUE(paste.perform(selecting("")).is<result::SimulatePaste>());
}

TEST(ClipboardActionsTest, PresentationIsFixedAndLocalized) {
    const CopyAction copy;
    const CutAction cut;
    const PasteAction paste;
    EXPECT_EQ(copy.id(), "builtin.copy");
    EXPECT_EQ(cut.id(), "builtin.cut");
    EXPECT_EQ(paste.id(), "builtin.paste");
    EXPECT_EQ(cut.preferenceIconName(), "scissors");
    EXPECT_EQ(paste.preferenceIconName(), "doc.on.clipboard");
    EXPECT_TRUE(copy.chrome().requiresLiveSelection());
    EXPECT_TRUE(cut.chrome().requiresLiveSelection());
    EXPECT_EQ(paste.chrome(), ActionChrome());
    EXPECT_EQ(copy.chrome().outputKind(), ExtensionOutputKind::none);
    EXPECT_FALSE(copy.chrome().recommendedResult());
    EXPECT_FALSE(copy.matchInfo(selecting("a")));

    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is saved here and put back in the
    // last line. The checks in between are non-fatal, which lets a failing one still reach that
    // line.
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(copy.icon(), ActionIcon::text("Copy"));
    EXPECT_EQ(paste.title(), "Paste");

    // The table is registered for "pt" while the locale is "pt_BR", so finding "Copiar" depends on
    // falling back from region to language. The same copy object changes its title, which means
    // titles are looked up on request and not fixed at construction.
    localization::addTable("pt", {{"Copy", "Copiar"}});
    icu::Locale::setDefault(icu::Locale("pt_BR"), status);
    EXPECT_EQ(copy.title(), "Copiar");
    EXPECT_EQ(copy.icon(), ActionIcon::text("Copiar"));
    EXPECT_EQ(copy.preferenceIconName(), "doc.on.doc");
    icu::Locale::setDefault(previous, status);
}

TEST(ClipboardActionsTest, PasteTargetsAreMarked) {
    const ActionList catalogue{std::make_shared<CopyAction>(), std::make_shared<CutAction>(),
                               std::make_shared<PasteAction>()};
    ActionList withoutPasteTarget;
    // The marker is a base class found by dynamic_cast, so a new action that needs a paste target
    // has to derive from it to be filtered out. Cut is marked as well as paste, which leaves copy
    // alone.
    std::copy_if(
        catalogue.begin(), catalogue.end(), std::back_inserter(withoutPasteTarget),
        [](const ActionPtr& action) { return !dynamic_cast<const PasteRequiringAction*>(action.get()); });
    ASSERT_EQ(withoutPasteTarget.size(), 1u);
    EXPECT_EQ(withoutPasteTarget.front()->id(), "builtin.copy");
}

}  // namespace
}  // namespace core
