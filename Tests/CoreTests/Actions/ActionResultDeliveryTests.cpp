/*
 * Runs raw action results through ActionResultDelivery::resolve and checks what finally reaches
 * the user: the adjusted result and the toast, if one is due. The table rows of three tests go
 * through checkDelivery, which calls resolve once per row, turns the result into a short string
 * with describe and compares it with the row's expectation. A row states only what differs from a
 * primary click where pasting works and nothing else is known. The last two tests leave the tables
 * and check the stock toasts and the equality of ActionDelivery directly.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionResultDelivery.hpp"

namespace {

using namespace core;
using ActionResultDelivery::ClickIntent;
using P = ResultDeliveryPreference;
using R = ExtensionResultDelivery;
using K = ExtensionOutputKind;

// A short text form of the cases these tests meet, to compare results in tables.
std::string describe(const ActionResult& result) {
    // The pointer form of as gives null for another kind, so the first branch that fits returns. A
    // kind with no branch ends as "other", which means two such kinds look the same to a table;
    // add a branch here before writing rows for a new kind.
    if (const auto* r = result.as<result::Text>()) return "text(" + r->text + ")";
    if (const auto* r = result.as<result::Paste>()) return "paste(" + r->text + ")";
    if (const auto* r = result.as<result::Copy>()) return "copy(" + r->text + ")";
    // Rich content is cut down to its plain text, and missing plain text prints like an empty one.
    // The word before the bracket still tells a rich paste from a plain one.
    if (const auto* r = result.as<result::PasteContent>())
        return "pasteContent(" + r->content.plainText.value_or("") + ")";
    if (const auto* r = result.as<result::CopyContent>())
        return "copyContent(" + r->content.plainText.value_or("") + ")";
    if (const auto* r = result.as<result::CopyDefinition>()) return "copyDefinition(" + r->word + ")";
    if (const auto* r = result.as<result::File>()) return "file(" + r->payload.url().string() + ")";
    if (const auto* r = result.as<result::CopyFile>()) return "copyFile(" + r->url.string() + ")";
    if (const auto* r = result.as<result::SaveFile>()) return "saveFile(" + r->url.string() + ")";
    if (const auto* r = result.as<result::OpenURL>()) return "openURL(" + r->url.string() + ")";
    if (const auto* r = result.as<result::Toast>()) return "toast(" + r->feedback.message + ")";
    // Elements are described recursively and each is closed by a semicolon, so a sequence with one
    // paste of "n" gives "sequence(paste(n);)" and an empty one gives "sequence()". The nesting
    // stays visible, which the sequence row relies on.
    if (const auto* r = result.as<result::Sequence>()) {
        std::string text = "sequence(";
        for (const auto& element : r->results) text += describe(element) + ";";
        return text + ")";
    }
    // Success has no text to show, so testing the kind is enough.
    if (result.is<result::Success>()) return "success";
    return "other";
}

// Builds a plain toast with no symbol and both flags off, so that two of them differ only by
// message.
StatusFeedback info(const char* message) {
    return StatusFeedback{message, StatusFeedback::Style::info, std::nullopt, false, false};
}

// Shared inputs for the rows. DeliveryCase holds its raw result by value, so each row works on its
// own copy and these stay unchanged between tests.
const ActionResult kText = result::Text{"s"};
const ActionResult kFile = result::File{FileOutputPayload("/out/a.png", "a.png")};
const ActionResult kRich = result::PasteContent{RichPasteboardPayload{.plainText = "x"}};

// One row: the arguments of resolve followed by what should come out. Designated initializers must
// follow the declaration order, so moving a field here breaks the rows that name it. The defaults
// stand for a primary click, pasting possible and no delivery, preference, recommendation or
// output kind. A row that forgets expected fails, because it is then empty and describe returns
// some text for each result.
struct DeliveryCase {
    const char* name;
    ActionResult raw;
    ClickIntent click = ClickIntent::primary;
    bool canPaste = true;
    std::optional<ActionDelivery> delivery = std::nullopt;
    std::optional<P> preference = std::nullopt;
    std::optional<R> recommended = std::nullopt;
    std::optional<K> outputKind = std::nullopt;
    std::string expected;
    std::optional<std::string> toast = std::nullopt;  // the expected toast's message
};

// Shared by the three table tests. It uses EXPECT rather than ASSERT, so a wrong result does not
// hide a wrong toast, and the later rows still run.
void checkDelivery(const DeliveryCase& c) {
    // Many rows fail at the same source lines below, so the row's name is what identifies the
    // failing one.
    SCOPED_TRACE(c.name);
    const auto resolution = ActionResultDelivery::resolve(c.raw, c.click, c.canPaste, c.delivery,
                                                          c.preference, c.recommended, c.outputKind);
    EXPECT_EQ(describe(resolution.result), c.expected);
    // Maps the optional toast to an optional message, so absence is compared too: a row without
    // .toast fails if a toast turns up. Style, symbol and flags are not looked at here;
    // DefaultToasts covers part of them.
    EXPECT_EQ(resolution.toast ? std::optional(resolution.toast->message) : std::nullopt, c.toast);
}

// For text on a primary click the sources rank as preference, then recommendation, then output
// kind, then paste as the fallback. Copying brings the "Copied" toast, while pasting and
// previewing bring none. A paste that cannot happen becomes a copy, toast included.
TEST(ActionResultDelivery, TextResults) {
    const auto secondary = ClickIntent::secondary;
    // Two rows show the ranking by letting the sources disagree: preview recommended against
    // output kind text gives text(s), and preference preview against recommended paste gives
    // text(s) as well. Open and save do not apply to text, so those recommendations end in a
    // paste. A secondary click copies, except where the preference is already copy; then it
    // previews, so that the two clicks still differ.
    const DeliveryCase cases[] = {
        {.name = "nothing known pastes", .raw = kText, .expected = "paste(s)"},
        {.name = "nothing known, cannot paste",
         .raw = kText,
         .canPaste = false,
         .expected = "copy(s)",
         .toast = "Copied"},
        {.name = "output kind text pastes", .raw = kText, .outputKind = K::text, .expected = "paste(s)"},
        {.name = "output kind file previews", .raw = kText, .outputKind = K::file, .expected = "text(s)"},
        {.name = "output kind none previews", .raw = kText, .outputKind = K::none, .expected = "text(s)"},
        {.name = "output kind dynamic previews",
         .raw = kText,
         .outputKind = K::dynamic,
         .expected = "text(s)"},
        {.name = "recommended copy",
         .raw = kText,
         .recommended = R::copy,
         .expected = "copy(s)",
         .toast = "Copied"},
        {.name = "recommended open pastes", .raw = kText, .recommended = R::open, .expected = "paste(s)"},
        {.name = "recommended save pastes", .raw = kText, .recommended = R::save, .expected = "paste(s)"},
        {.name = "recommendation beats output kind",
         .raw = kText,
         .recommended = R::preview,
         .outputKind = K::text,
         .expected = "text(s)"},
        {.name = "preference beats recommendation",
         .raw = kText,
         .preference = P::preview,
         .recommended = R::paste,
         .expected = "text(s)"},
        {.name = "secondary with preference copy previews",
         .raw = kText,
         .click = secondary,
         .preference = P::copy,
         .expected = "text(s)"},
        {.name = "secondary with preference preview copies",
         .raw = kText,
         .click = secondary,
         .preference = P::preview,
         .expected = "copy(s)",
         .toast = "Copied"},
        {.name = "secondary with preference paste copies",
         .raw = kText,
         .click = secondary,
         .preference = P::paste,
         .expected = "copy(s)",
         .toast = "Copied"},
        {.name = "secondary with nothing known copies",
         .raw = kText,
         .click = secondary,
         .expected = "copy(s)",
         .toast = "Copied"},
    };
    for (const DeliveryCase& c : cases) checkDelivery(c);
}

// A file is previewed unless something asks for more, and a preview leaves the raw File result as
// it was. Paste as a preference, or text as the output kind, does not apply to a file and falls
// back to that preview.
TEST(ActionResultDelivery, FileResults) {
    const auto secondary = ClickIntent::secondary;
    // Open turns the path into a file URL and shows no toast, while save and copy each have a
    // toast of their own. On a secondary click the file is copied even if open is recommended;
    // only the preference copy flips it to a preview, the same rule as for text.
    const DeliveryCase cases[] = {
        {.name = "nothing known previews", .raw = kFile, .expected = "file(/out/a.png)"},
        {.name = "recommended open",
         .raw = kFile,
         .recommended = R::open,
         .expected = "openURL(file:///out/a.png)"},
        {.name = "recommended save",
         .raw = kFile,
         .recommended = R::save,
         .expected = "saveFile(/out/a.png)",
         .toast = "File Saved"},
        {.name = "recommended copy",
         .raw = kFile,
         .recommended = R::copy,
         .expected = "copyFile(/out/a.png)",
         .toast = "Copied File"},
        {.name = "preference paste keeps the preview",
         .raw = kFile,
         .preference = P::paste,
         .expected = "file(/out/a.png)"},
        {.name = "output kind text keeps the preview",
         .raw = kFile,
         .outputKind = K::text,
         .expected = "file(/out/a.png)"},
        {.name = "secondary copies",
         .raw = kFile,
         .click = secondary,
         .expected = "copyFile(/out/a.png)",
         .toast = "Copied File"},
        {.name = "secondary with recommended open copies",
         .raw = kFile,
         .click = secondary,
         .recommended = R::open,
         .expected = "copyFile(/out/a.png)",
         .toast = "Copied File"},
        {.name = "secondary with preference copy previews",
         .raw = kFile,
         .click = secondary,
         .preference = P::copy,
         .expected = "file(/out/a.png)"},
    };
    for (const DeliveryCase& c : cases) checkDelivery(c);
}

// Covers results that are already a decision, such as Paste or OpenURL, and an ActionDelivery that
// overrides the secondary click or the toasts.
TEST(ActionResultDelivery, OtherResultsAndDeliveries) {
    const auto secondary = ClickIntent::secondary;
    // Carries a replacement for the secondary click and a separate toast for each click, so the
    // message in a row shows which side was used. The parsed URL is dereferenced without a check,
    // so the literal has to be a valid URL.
    const ActionDelivery openOnSecondary{.secondary = result::OpenURL{*URL::parse("https://example.com/")},
                                         .primaryToast = info("first"),
                                         .secondaryToast = info("second")};
    // Has no toast of its own, which lets the row show that a replacement paste still goes through
    // the paste-to-copy step: without pasting, Paste "r" comes out as copy(r) with the stock
    // "Copied".
    const ActionDelivery pasteOnSecondary{.secondary = result::Paste{"r"}};
    // The paste sits one level down. Only the outermost result is adjusted, so it stays paste(n)
    // even where pasting is impossible, and no toast is added.
    const ActionDelivery nestedPaste{.secondary = result::Sequence{{result::Paste{"n"}}}};
    // A secondary click turns a paste into a copy even though canPaste is true, and rich content
    // stays rich by becoming CopyContent. With openOnSecondary, a secondary click on text or on
    // Success gives the URL and "second". A primary click keeps the usual outcome, paste(s), but
    // shows "first", and that toast also takes the place of "Copied" when the paste falls back to
    // a copy.
    const DeliveryCase cases[] = {
        {.name = "secondary paste becomes copy even when pasting works",
         .raw = result::Paste{"s"},
         .click = secondary,
         .expected = "copy(s)",
         .toast = "Copied"},
        {.name = "primary paste kept", .raw = result::Paste{"s"}, .expected = "paste(s)"},
        {.name = "primary rich paste, cannot paste",
         .raw = kRich,
         .canPaste = false,
         .expected = "copyContent(x)",
         .toast = "Copied"},
        {.name = "secondary rich paste",
         .raw = kRich,
         .click = secondary,
         .expected = "copyContent(x)",
         .toast = "Copied"},
        {.name = "definition keeps its case and toasts",
         .raw = result::CopyDefinition{"w"},
         .expected = "copyDefinition(w)",
         .toast = "Copied"},
        {.name = "open URL has no toast",
         .raw = result::OpenURL{*URL::parse("https://a.example/")},
         .expected = "openURL(https://a.example/)"},
        {.name = "toast result has no toast of its own",
         .raw = result::Toast{info("hi")},
         .expected = "toast(hi)"},
        {.name = "delivery replaces a secondary click",
         .raw = kText,
         .click = secondary,
         .delivery = openOnSecondary,
         .expected = "openURL(https://example.com/)",
         .toast = "second"},
        {.name = "delivery replacement whatever the raw",
         .raw = result::Success{},
         .click = secondary,
         .delivery = openOnSecondary,
         .expected = "openURL(https://example.com/)",
         .toast = "second"},
        {.name = "delivery on a primary click keeps the table",
         .raw = kText,
         .delivery = openOnSecondary,
         .expected = "paste(s)",
         .toast = "first"},
        {.name = "delivery toast replaces the default",
         .raw = kText,
         .canPaste = false,
         .delivery = openOnSecondary,
         .expected = "copy(s)",
         .toast = "first"},
        {.name = "replacement paste, cannot paste",
         .raw = kText,
         .click = secondary,
         .canPaste = false,
         .delivery = pasteOnSecondary,
         .expected = "copy(r)",
         .toast = "Copied"},
        {.name = "paste inside a sequence is not adjusted",
         .raw = kText,
         .click = secondary,
         .canPaste = false,
         .delivery = nestedPaste,
         .expected = "sequence(paste(n);)"},
    };
    for (const DeliveryCase& c : cases) checkDelivery(c);
}

TEST(ActionResultDelivery, DefaultToasts) {
    // Compared as a whole, so style, symbol and flags are fixed as well as the message.
    EXPECT_EQ(ActionResultDelivery::copiedToast(),
              (StatusFeedback{"Copied", StatusFeedback::Style::success, "checkmark", false, false}));
    // Only the symbols are checked for the two file toasts; the rows in FileResults check their
    // messages.
    EXPECT_EQ(ActionResultDelivery::copiedFileToast().symbolName, "doc.on.doc");
    EXPECT_EQ(ActionResultDelivery::savedFileToast().symbolName, "arrow.down.circle");
}

// Equality is partial: some kinds of secondary result compare by value, while a Sequence or a
// CopyFile compares unequal to anything, itself included. Equal therefore means the same content,
// but unequal does not prove a difference.
TEST(ActionDelivery, EqualityComparesSecondaryResultsPartially) {
    // Every delivery built here gets the same primary toast, so only the secondary result can
    // decide a comparison.
    const auto withSecondary = [](ActionResult result) {
        return ActionDelivery{.secondary = std::move(result), .primaryToast = info("t")};
    };
    EXPECT_EQ(ActionDelivery::none(), ActionDelivery::none());
    EXPECT_EQ(withSecondary(result::Copy{"a"}), withSecondary(result::Copy{"a"}));
    EXPECT_NE(withSecondary(result::Copy{"a"}), withSecondary(result::Copy{"b"}));
    // The same string in a different kind of result must not count as equal.
    EXPECT_NE(withSecondary(result::Copy{"a"}), withSecondary(result::Paste{"a"}));
    EXPECT_EQ(withSecondary(result::Success{}), withSecondary(result::Success{}));
    EXPECT_EQ(withSecondary(result::RunShortcut{"n", std::nullopt}),
              withSecondary(result::RunShortcut{"n", std::nullopt}));
    // The optional second value takes part in the comparison: "x" differs from an absent one.
    EXPECT_NE(withSecondary(result::RunShortcut{"n", "x"}),
              withSecondary(result::RunShortcut{"n", std::nullopt}));
    // A secondary result that is present never equals an absent one, though the toasts agree.
    EXPECT_NE(withSecondary(result::Copy{"a"}), ActionDelivery{.primaryToast = info("t")});

    const ActionDelivery sequence = withSecondary(result::Sequence{});
    EXPECT_NE(sequence, withSecondary(result::Sequence{}));
    // Comparing an object with itself is unequal too, so there is no identity shortcut. Code that
    // looks for changes with this operator sees one each time a sequence is involved.
    EXPECT_NE(sequence, sequence);
    // The paths are identical, yet this kind is not compared by value.
    EXPECT_NE(withSecondary(result::CopyFile{"/a"}), withSecondary(result::CopyFile{"/a"}));
}

}  // namespace
