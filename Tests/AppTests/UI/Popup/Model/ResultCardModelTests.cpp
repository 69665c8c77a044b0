/*
 * Exercises the result card's logic without a window: change highlighting, key handling, follow-up
 * text, buttons and size. A model is built from a payload plus flags for the available handlers,
 * told that the card appeared, and then fed keys or new payloads; a key answers with a handled
 * flag, a command and the text to send. Highlighting needs the appear call first, while typed
 * follow-up text and the highlighting choice outlive a change of payload. The last test checks how
 * a payload becomes a paste, copy or save effect.
 */
#include <gtest/gtest.h>

#include "AppTests/UI/Popup/Support/FixedAdvanceMeasurer.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardModel.hpp"

namespace {

using app::ResultCardButton;
using app::ResultCardCommand;
using app::ResultCardKey;
using app::ResultCardKeyOutcome;
using app::ResultCardKeyPress;
using app::ResultCardModel;
using app::ResultCardPayload;

// They differ in one word, jumps against leaps, so enough is shared for the edit to count as
// meaningful.
const char* const original = "The quick brown fox jumps over the lazy dog.";
const char* const edited = "The quick brown fox leaps over the lazy dog.";

// With no argument this is a finished result that has changes to highlight and may take a
// follow-up, so a test turns off just the property it is about.
ResultCardPayload textPayload(std::string text = edited) {
    ResultCardPayload payload;
    payload.text = std::move(text);
    payload.title = "Rewrite";
    payload.original = original;
    payload.canFollowUp = true;
    return payload;
}

// Sets no text or original; a test about an original on a file has to add it.
ResultCardPayload filePayload(const char* name = "/files/report.pdf") {
    ResultCardPayload payload;
    payload.title = "Export";
    payload.file = core::FileOutputPayload(name);
    return payload;
}

// All three handlers count as present, so what a card offers depends on the payload unless a test
// clears a flag. An absent canPaste means unknown, which still offers the paste button and lets
// Return paste.
ResultCardModel::Inputs inputs(ResultCardPayload payload, std::optional<bool> canPaste = std::nullopt) {
    ResultCardModel::Inputs in;
    in.payload = std::move(payload);
    in.canPaste = canPaste;
    in.hasSave = true;
    in.hasFollowUp = true;
    in.hasCancelFollowUp = true;
    return in;
}

// Highlighting has two parts: whether a diff exists for the present payload, and whether it is
// shown. The first is worked out anew with the inputs; the second follows it until toggleDiff
// records a choice, which then survives payloads that have no diff at all.
TEST(ResultCardModel, ChangeHighlightingSwitchesOnByItselfUntilTheUserChooses) {
    ResultCardModel model(inputs(textPayload()));
    EXPECT_FALSE(model.hasDiff());  // nothing before the card appears
    model.appear();
    EXPECT_TRUE(model.hasDiff());
    EXPECT_TRUE(model.showsDiff());
    EXPECT_TRUE(model.showsDiffToggle());

    // While streaming, nothing shows; the final payload brings it back on.
    auto streaming = textPayload("The quick brown fox le");
    streaming.isStreaming = true;
    model.setInputs(inputs(streaming));
    EXPECT_FALSE(model.hasDiff());
    EXPECT_FALSE(model.showsDiff());
    model.setInputs(inputs(textPayload()));
    EXPECT_TRUE(model.showsDiff());

    // The user's choice holds for later meaningful payloads.
    model.toggleDiff();
    EXPECT_FALSE(model.showsDiff());
    model.setInputs(inputs(textPayload("The quick brown fox leaps over the lazy cat.")));
    EXPECT_TRUE(model.hasDiff());
    EXPECT_FALSE(model.showsDiff());

    // A payload without a meaningful change removes the toggle; a later one keeps the choice.
    model.setInputs(inputs(textPayload("Something else entirely, nothing shared at all here")));
    EXPECT_FALSE(model.hasDiff());
    EXPECT_FALSE(model.showsDiffToggle());
    model.setInputs(inputs(textPayload()));
    EXPECT_TRUE(model.hasDiff());
    EXPECT_FALSE(model.showsDiff());
    EXPECT_TRUE(model.didChooseDiffMode());
}

TEST(ResultCardModel, NoHighlightingWithoutAMeaningfulEditOrForErrorsFilesAndStreams) {
    struct Case {
        const char* name;
        ResultCardPayload payload;
    };
    auto noOriginal = textPayload();
    noOriginal.original.reset();
    auto error = textPayload();
    error.isError = true;
    auto streaming = textPayload();
    streaming.isStreaming = true;
    // Trimming turns this back into the original, so there is no change to show.
    auto same = textPayload(std::string("  ") + original + "\n");
    auto empty = textPayload("   ");
    auto longText = textPayload(std::string(2600, 'a'));
    auto fileWithOriginal = filePayload();
    fileWithOriginal.original = original;
    const Case cases[] = {{"no original", noOriginal}, {"error", error},          {"streaming", streaming},
                          {"equal after trimming", same}, {"empty result", empty}, {"over 2,500 characters", longText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultCardModel model(inputs(c.payload));
        // Without this call hasDiff would be false even for a good edit, and the checks below
        // would prove nothing.
        model.appear();
        EXPECT_FALSE(model.hasDiff());
        EXPECT_FALSE(model.showsDiff());
        // The second field of a key press is Ctrl. With no diff there is nothing to toggle, so the
        // key is not consumed.
        EXPECT_FALSE(model.handleKey({ResultCardKey::d, true}).handled);
    }
    // A file never shows the toggle, and Ctrl+D is not taken.
    ResultCardModel model(inputs(fileWithOriginal));
    model.appear();
    EXPECT_FALSE(model.showsDiffToggle());
    EXPECT_FALSE(model.handleKey({ResultCardKey::d, true}).handled);
}

TEST(ResultCardModel, MeasuredTextKeepsDeletedPassagesWhileChangesShow) {
    ResultCardModel model(inputs(textPayload()));
    model.appear();
    ASSERT_TRUE(model.showsDiff());
    // Holds the removed and the inserted word together, so the card is sized for the passages it
    // shows; once the diff is hidden it is the plain result again.
    const auto measured = model.measuredText();
    EXPECT_NE(measured.find("jumps"), std::string::npos);
    EXPECT_NE(measured.find("leaps"), std::string::npos);
    model.toggleDiff();
    EXPECT_EQ(model.measuredText(), edited);
}

// One row of the key table. An empty canPaste means unknown, and an empty expected outcome means
// the key is not handled. The two flags at the end are phrased as absences, so rows that leave
// them out get both handlers.
struct KeyCase {
    const char* name;
    ResultCardPayload payload;
    std::optional<bool> canPaste;
    std::string followUp;
    // Fields in order: key, Ctrl, Shift, and whether the press comes from the follow-up field.
    ResultCardKeyPress press;
    // Fields in order: handled, command, and the follow-up text to send.
    ResultCardKeyOutcome expected;
    bool withoutFollowUpHandler = false;
    bool withoutCancelHandler = false;
};

// Each row gets a fresh model, so no key sees what an earlier one left behind. Handled with no
// command means the model dealt with the key alone or swallowed it. Return saves a file and does
// nothing while streaming; otherwise it sends the trimmed follow-up if there is one and a handler
// for it, and failing that pastes, or copies when Shift is held or pasting is off.
TEST(ResultCardModel, KeyTable) {
    using K = ResultCardKey;
    using C = ResultCardCommand;
    auto noFollowUp = textPayload();
    noFollowUp.canFollowUp = false;
    auto streaming = textPayload();
    streaming.isStreaming = true;
    auto error = textPayload("It failed");
    error.isError = true;
    auto empty = textPayload("");
    auto errorFile = filePayload();
    errorFile.isError = true;
    const KeyCase cases[] = {
        // Escape backs out step by step.
        {"escape cancels a running follow-up", streaming, {}, "typed", {K::escape}, {true, C::cancelFollowUp, {}}},
        {"escape while streaming without cancel", streaming, {}, "typed", {K::escape}, {true, C::none, {}}, false, true},
        {"escape clears typed text", textPayload(), {}, "typed", {K::escape}, {true, C::none, {}}},
        {"escape dismisses", textPayload(), {}, "", {K::escape}, {true, C::dismiss, {}}},
        // Ctrl+D only with changes and no file; plain d is typed.
        {"ctrl+d toggles", textPayload(), {}, "", {K::d, true}, {true, C::none, {}}},
        {"d without ctrl", textPayload(), {}, "", {K::d}, {}},
        // Ctrl+S only for a file.
        {"ctrl+s saves a file", filePayload(), {}, "", {K::s, true}, {true, C::save, {}}},
        {"ctrl+s on text", textPayload(), {}, "", {K::s, true}, {}},
        {"s on a file", filePayload(), {}, "", {K::s}, {}},
        // Space previews.
        {"space types into a field with text", textPayload(), {}, "a", {K::space, false, false, true}, {}},
        {"space on an empty field previews", textPayload(), {}, "", {K::space, false, false, true}, {true, C::previewText, {}}},
        {"space on a file toggles its preview", filePayload(), {}, "", {K::space}, {true, C::togglePreviewFile, {}}},
        {"space on an error", error, {}, "", {K::space}, {}},
        {"space on an empty result", empty, {}, "", {K::space}, {}},
        {"space while streaming is typed", streaming, {}, "", {K::space, false, false, true}, {}},
        // Ctrl+C copies, but not while streaming (still consumed).
        {"ctrl+c copies", textPayload(), {}, "", {K::c, true}, {true, C::copy, {}}},
        {"ctrl+c while streaming", streaming, {}, "", {K::c, true}, {true, C::none, {}}},
        {"c without ctrl", textPayload(), {}, "", {K::c}, {}},
        // Return.
        {"return saves a file", filePayload(), false, "", {K::returnKey, false, true}, {true, C::save, {}}},
        {"return saves an error file", errorFile, {}, "", {K::returnKey}, {true, C::save, {}}},
        {"return sends the trimmed follow-up", textPayload(), {}, "  shorter \n", {K::returnKey}, {true, C::submitFollowUp, "shorter"}},
        {"shift+return sends the follow-up too", textPayload(), false, "shorter", {K::returnKey, false, true}, {true, C::submitFollowUp, "shorter"}},
        {"return with a blank field pastes", textPayload(), {}, "  \n", {K::returnKey}, {true, C::paste, {}}},
        {"return with a blank field copies when paste is off", textPayload(), false, " ", {K::returnKey}, {true, C::copy, {}}},
        {"shift+return with a blank field copies", textPayload(), true, "", {K::returnKey, false, true}, {true, C::copy, {}}},
        {"return while streaming does nothing", streaming, {}, "shorter", {K::returnKey}, {true, C::none, {}}},
        {"return without a field pastes", noFollowUp, {}, "", {K::returnKey}, {true, C::paste, {}}},
        {"return without a handler pastes", textPayload(), {}, "typed", {K::returnKey}, {true, C::paste, {}}, true},
        {"return without a field copies when paste is off", noFollowUp, false, "", {K::returnKey}, {true, C::copy, {}}},
        {"shift+return without a field copies", noFollowUp, true, "", {K::returnKey, false, true}, {true, C::copy, {}}},
        {"return on an error follows the text rule", error, {}, "", {K::returnKey}, {true, C::paste, {}}},
        {"other keys", textPayload(), {}, "", {K::other, true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = inputs(c.payload, c.canPaste);
        in.hasFollowUp = !c.withoutFollowUpHandler;
        in.hasCancelFollowUp = !c.withoutCancelHandler;
        ResultCardModel model(in);
        model.appear();
        // Set before the key, since Escape, Space and Return all decide by the text in the field.
        model.setFollowUp(c.followUp);
        EXPECT_EQ(model.handleKey(c.press), c.expected);
    }
}

// Escape takes one step per press: cancel the running follow-up, then clear the text, then
// dismiss. One model is kept throughout, since the point is what each press leaves behind.
TEST(ResultCardModel, EscapeStepsAndFollowUpTextAfterEachKey) {
    auto streaming = textPayload();
    streaming.isStreaming = true;
    ResultCardModel model(inputs(streaming));
    model.setFollowUp("keep me");
    EXPECT_EQ(model.handleEscape().command, ResultCardCommand::cancelFollowUp);
    EXPECT_EQ(model.followUp(), "keep me");  // a cancel leaves the typed text
    // The new payload is no longer streaming and the typed text survives the change, so the next
    // Escape has something to clear.
    model.setInputs(inputs(textPayload()));
    EXPECT_EQ(model.handleEscape().command, ResultCardCommand::none);
    EXPECT_EQ(model.followUp(), "");
    EXPECT_EQ(model.handleEscape().command, ResultCardCommand::dismiss);

    // A blank field's characters stay after Return pastes; a sent text empties it.
    model.setFollowUp("  ");
    EXPECT_EQ(model.handleFollowUpReturn(false).command, ResultCardCommand::paste);
    EXPECT_EQ(model.followUp(), "  ");
    EXPECT_FALSE(model.isTypingFollowUp());
    model.setFollowUp("shorter");
    EXPECT_TRUE(model.isTypingFollowUp());
    // The call empties the field, so the text has to be taken from the outcome. Passing true does
    // not stop a filled field from being sent.
    EXPECT_EQ(model.handleFollowUpReturn(true).followUpText, "shorter");
    EXPECT_EQ(model.followUp(), "");
}

// The field needs a text payload that is no error, permission in the payload and a handler; each
// refusal below breaks one of these.
TEST(ResultCardModel, FollowUpFieldShowsOnlyForAFinishedKindOfTextResult) {
    auto error = textPayload();
    error.isError = true;
    auto noFollowUp = textPayload();
    noFollowUp.canFollowUp = false;
    auto file = filePayload();
    // Permission is granted here so that the file itself is what hides the field.
    file.canFollowUp = true;
    EXPECT_TRUE(ResultCardModel(inputs(textPayload())).showsFollowUp());
    EXPECT_FALSE(ResultCardModel(inputs(error)).showsFollowUp());
    EXPECT_FALSE(ResultCardModel(inputs(noFollowUp)).showsFollowUp());
    EXPECT_FALSE(ResultCardModel(inputs(file)).showsFollowUp());
    auto withoutHandler = inputs(textPayload());
    withoutHandler.hasFollowUp = false;
    EXPECT_FALSE(ResultCardModel(withoutHandler).showsFollowUp());
    // It takes the focus on appear when it shows.
    EXPECT_TRUE(ResultCardModel(inputs(textPayload())).appear());
    EXPECT_FALSE(ResultCardModel(inputs(error)).appear());
}

// The payload decides the set: a file offers the same two buttons even when marked as an error,
// whereas a failed text can just be dismissed. Paste disappears when it is known to be impossible,
// not while that is unknown.
TEST(ResultCardModel, ButtonSetsPerPayload) {
    using B = ResultCardButton;
    auto error = textPayload("failed");
    error.isError = true;
    auto errorFile = filePayload();
    errorFile.isError = true;
    struct Case {
        const char* name;
        ResultCardPayload payload;
        std::optional<bool> canPaste;
        std::vector<ResultCardButton> expected;
    };
    const Case cases[] = {
        {"text, paste unknown", textPayload(), std::nullopt, {B::copy, B::paste}},
        {"text, paste possible", textPayload(), true, {B::copy, B::paste}},
        {"text, paste impossible", textPayload(), false, {B::copy}},
        {"file", filePayload(), false, {B::copyFile, B::save}},
        {"file marked as error", errorFile, std::nullopt, {B::copyFile, B::save}},
        {"error", error, std::nullopt, {B::dismiss}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultCardModel(inputs(c.payload, c.canPaste)).footerButtons(), c.expected);
    }

    // Copy is the primary button, announcing Return, only when paste is impossible.
    const ResultCardModel unknown(inputs(textPayload()));
    const ResultCardModel noPaste(inputs(textPayload(), false));
    EXPECT_FALSE(unknown.buttonSpec(B::copy).primary);
    EXPECT_EQ(unknown.buttonSpec(B::copy).keyHint, "Ctrl+C");
    EXPECT_EQ(unknown.buttonSpec(B::copy).helpText, "Copy the response to the clipboard and close (Ctrl+C)");
    EXPECT_TRUE(noPaste.buttonSpec(B::copy).primary);
    EXPECT_EQ(noPaste.buttonSpec(B::copy).keyHint, "Return");
    EXPECT_EQ(noPaste.buttonSpec(B::copy).helpText, "Copy the response to the clipboard and close (Return)");
    // A spec can be asked for without the button being in the footer, as with save on this text
    // card. Copying a file shares the copy command with text; the payload settles later which of
    // the two is copied.
    EXPECT_EQ(unknown.buttonSpec(B::paste).command, ResultCardCommand::paste);
    EXPECT_EQ(unknown.buttonSpec(B::save).command, ResultCardCommand::save);
    EXPECT_EQ(unknown.buttonSpec(B::copyFile).command, ResultCardCommand::copy);
    EXPECT_EQ(unknown.buttonSpec(B::dismiss).helpText, "Dismiss the error (Esc)");
    EXPECT_TRUE(unknown.buttonSpec(B::dismiss).accessibilityLabel.empty());
}

// Once its contents fail to load, a text file has nothing to lay out and falls back to the fixed
// card of another file. Before that it gets the floor of 220 x 200, as its text is not loaded yet.
TEST(ResultCardModel, AFailedTextFileIsSizedAsAnOtherFile) {
    const testsupport::FixedAdvanceMeasurer measurer;
    ResultCardModel model(inputs(filePayload("/files/notes.txt")));
    EXPECT_EQ(model.effectiveFileKind(), core::FileOutputKind::text);
    EXPECT_EQ(model.size(measurer), (core::Size{220, 200}));
    ResultCardModel::PreviewFacts facts;
    facts.fileTextFailed = true;
    facts.attempted = true;
    model.setPreviewFacts(facts);
    EXPECT_EQ(model.effectiveFileKind(), core::FileOutputKind::other);
    EXPECT_EQ(model.size(measurer), (core::Size{370, 340}));
}

}  // namespace

#include "QuorinAction/UI/Popup/Model/ResultCardEffects.hpp"

namespace {

// The payload helpers above belong to the same translation unit, so this reopened unnamed
// namespace can use them. For a file, paste and save both give SaveFile, and copy gives CopyFile.
// The type is asserted before the dereference, so a wrong effect ends the test there.
TEST(ResultCardEffects, TextAndFilePayloadsMapToTheirEffects) {
    using app::ResultCardEffects;
    const auto text = textPayload("Result text");
    const auto pasteText = ResultCardEffects::paste(text);
    const auto copyText = ResultCardEffects::copy(text);
    ASSERT_TRUE(pasteText.is<core::result::Paste>());
    EXPECT_EQ(pasteText.as<core::result::Paste>()->text, "Result text");
    ASSERT_TRUE(copyText.is<core::result::Copy>());
    EXPECT_EQ(copyText.as<core::result::Copy>()->text, "Result text");
    // Empty, because text has no file to save.
    EXPECT_FALSE(ResultCardEffects::save(text));

    const auto file = filePayload("/files/report.pdf");
    const auto pasteFile = ResultCardEffects::paste(file);
    const auto copyFile = ResultCardEffects::copy(file);
    const auto saveFile = ResultCardEffects::save(file);
    ASSERT_TRUE(pasteFile.is<core::result::SaveFile>());
    EXPECT_EQ(pasteFile.as<core::result::SaveFile>()->url, "/files/report.pdf");
    ASSERT_TRUE(copyFile.is<core::result::CopyFile>());
    EXPECT_EQ(copyFile.as<core::result::CopyFile>()->url, "/files/report.pdf");
    ASSERT_TRUE(saveFile && saveFile->is<core::result::SaveFile>());
    EXPECT_EQ(saveFile->as<core::result::SaveFile>()->url, "/files/report.pdf");
}

}  // namespace
