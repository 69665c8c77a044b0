/*
 * Decides what the result card shows and how it answers input, without touching a widget. Inputs
 * arrive whole through the constructor or setInputs, and a changed payload recomputes the change
 * segments that the toggle, the measured text and the size all read. The constructor computes no
 * segments, so appear must run before highlighting can show. Key handlers change only local state,
 * such as the follow-up text, and hand anything further back as a command for the caller to run.
 */
#include "QuorinAction/UI/Popup/Model/ResultCardModel.hpp"

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

ResultCardModel::ResultCardModel(Inputs inputs) : inputs_(std::move(inputs)) {}

void ResultCardModel::setInputs(Inputs inputs) {
    // Compared before the move below overwrites the old payload. A change in the other inputs
    // alone, such as canPaste or maxSize, keeps the segments.
    const bool payloadChanged = !(inputs.payload == inputs_.payload);
    inputs_ = std::move(inputs);
    if (payloadChanged) refreshDiff();
}

bool ResultCardModel::appear() {
    refreshDiff();
    return showsFollowUp();
}

void ResultCardModel::refreshDiff() {
    const auto& p = payload();
    // An error, a partial streamed text or a result without an original has nothing to compare, so
    // segments of an earlier payload must go too.
    if (p.isError || p.isStreaming || !p.original) {
        diffSegments_.clear();
        showsDiff_ = false;
        return;
    }
    // Both sides are trimmed so that leading or trailing whitespace alone never counts as a
    // change.
    const auto original = core::text::trimmedView(*p.original);
    const auto text = core::text::trimmedView(p.text);
    if (core::TextDiff::isMeaningfulEdit(original, text, minSimilarity)) {
        diffSegments_ = core::TextDiff::segments(original, text);
        // Highlighting turns on by itself only until the user first toggles it. After that a
        // refresh can still turn it off, but only toggleDiff turns it on.
        if (!didChooseDiffMode_) showsDiff_ = true;
    } else {
        diffSegments_.clear();
        showsDiff_ = false;
    }
}

void ResultCardModel::toggleDiff() {
    didChooseDiffMode_ = true;
    showsDiff_ = !showsDiff_;
}

bool ResultCardModel::showsFollowUp() const {
    const auto& p = payload();
    return inputs_.hasFollowUp && !p.isError && p.canFollowUp && !p.file;
}

bool ResultCardModel::isTypingFollowUp() const { return !core::text::isBlank(followUp_); }

ResultCardKeyOutcome ResultCardModel::handleEscape() {
    // Escape peels off one layer per press: it cancels a running stream if that is possible, then
    // clears the follow-up text, then dismisses. The test is for empty rather than blank text, so
    // a field holding only spaces takes a press of its own.
    if (payload().isStreaming && inputs_.hasCancelFollowUp) return {true, ResultCardCommand::cancelFollowUp, {}};
    if (!followUp_.empty()) {
        followUp_.clear();
        return {true, ResultCardCommand::none, {}};
    }
    return {true, ResultCardCommand::dismiss, {}};
}

ResultCardKeyOutcome ResultCardModel::handleFollowUpReturn(bool shift) {
    // Return is consumed while streaming but does nothing, so the draft stays in the field for
    // later.
    if (payload().isStreaming) return {true, ResultCardCommand::none, {}};
    const auto trimmed = core::text::trim(followUp_);
    // The field is cleared only when there is text to submit. With only spaces in it, Return acts
    // on the result as if the field were empty.
    if (!trimmed.empty()) {
        followUp_.clear();
        return {true, ResultCardCommand::submitFollowUp, trimmed};
    }
    // Shift turns paste into copy; when pasting is known to be impossible, Return copies with or
    // without it.
    if (!isCopyPrimary() && !shift) return {true, ResultCardCommand::paste, {}};
    return {true, ResultCardCommand::copy, {}};
}

ResultCardKeyOutcome ResultCardModel::handleKey(const ResultCardKeyPress& press) {
    const auto& p = payload();
    const bool hasFile = p.file.has_value();
    switch (press.key) {
        case ResultCardKey::escape:
            return handleEscape();
        case ResultCardKey::d:
            if (press.control && hasDiff() && !hasFile) {
                toggleDiff();
                return {true, ResultCardCommand::none, {}};
            }
            return {};
        case ResultCardKey::s:
            if (press.control && hasFile) return {true, ResultCardCommand::save, {}};
            return {};
        case ResultCardKey::space:
            // A space belongs to the text once typing has begun. In a focused but empty field it
            // still opens the preview, so a follow-up cannot start with a space.
            if (press.followUpFocused && !followUp_.empty()) return {};
            if (hasFile) return {true, ResultCardCommand::togglePreviewFile, {}};
            if (!p.isError && !p.text.empty() && !p.isStreaming) return {true, ResultCardCommand::previewText, {}};
            return {};
        case ResultCardKey::c:
            if (!press.control) return {};
            // Ctrl+C is consumed even while streaming, with no command, so it neither copies a
            // partial result nor goes on to the field.
            return {true, showsResultButtons() ? ResultCardCommand::copy : ResultCardCommand::none, {}};
        case ResultCardKey::returnKey:
            // A file comes first: Return saves it whatever the shift key or canPaste say.
            if (hasFile) return {true, ResultCardCommand::save, {}};
            if (showsFollowUp()) return handleFollowUpReturn(press.shift);
            if (isCopyPrimary() || press.shift) return {true, ResultCardCommand::copy, {}};
            return {true, ResultCardCommand::paste, {}};
        case ResultCardKey::other:
            return {};
    }
    return {};
}

std::vector<ResultCardButton> ResultCardModel::footerButtons() const {
    const auto& p = payload();
    if (p.file) return {ResultCardButton::copyFile, ResultCardButton::save};
    if (!p.isError) {
        if (isCopyPrimary()) return {ResultCardButton::copy};
        return {ResultCardButton::copy, ResultCardButton::paste};
    }
    return {ResultCardButton::dismiss};
}

ResultCardButtonSpec ResultCardModel::buttonSpec(ResultCardButton button) const {
    using core::L;
    switch (button) {
        case ResultCardButton::dismiss:
            return {L("Dismiss"), "", false, L("Dismiss the error (Esc)"), "", ResultCardCommand::dismiss};
        case ResultCardButton::copy:
            // Copy takes over the Return hint and the primary look here because footerButtons
            // leaves Paste out in this case, which keeps one primary button in the footer.
            if (isCopyPrimary()) {
                return {L("Copy"), "Return", true, L("Copy the response to the clipboard and close (Return)"),
                        L("Copy response and close"), ResultCardCommand::copy};
            }
            return {L("Copy"), "Ctrl+C", false, L("Copy the response to the clipboard and close (Ctrl+C)"),
                    L("Copy response and close"), ResultCardCommand::copy};
        case ResultCardButton::paste:
            return {L("Paste"), "Return", true, L("Paste the response over the selection (Return)"),
                    L("Paste response over selection"), ResultCardCommand::paste};
        case ResultCardButton::copyFile:
            return {L("Copy File"), "Ctrl+C", false, L("Copy the file to the clipboard and close (Ctrl+C)"),
                    L("Copy file and close"), ResultCardCommand::copy};
        case ResultCardButton::save:
            return {L("Save"), "Return", true, L("Save the file to your configured save location and close (Return)"),
                    L("Save file and close"), ResultCardCommand::save};
    }
    return {};
}

std::optional<core::FileOutputKind> ResultCardModel::effectiveFileKind() const {
    if (!payload().file) return std::nullopt;
    const auto kind = payload().file->kind();
    // Without its text there is nothing to measure, so the card takes the fixed height used for
    // other files.
    if (kind == core::FileOutputKind::text && facts_.fileTextFailed) return core::FileOutputKind::other;
    return kind;
}

std::string ResultCardModel::measuredText() const {
    if (!(showsDiff_ && hasDiff())) return payload().text;
    std::string joined;
    for (const auto& segment : diffSegments_) joined += segment.text;
    return joined;
}

core::Size ResultCardModel::size(const TextMeasurer& measurer) const {
    // ResultCardSizeInput holds string views, so the joined text needs a named local that outlives
    // the size call; assigning the returned temporary directly would leave the view dangling.
    const std::string measured = measuredText();
    ResultCardSizeInput input;
    input.measuredText = measured;
    input.title = payload().title;
    input.showsDiffToggle = showsDiffToggle();
    input.showsFollowUp = showsFollowUp();
    input.fileKind = effectiveFileKind();
    input.maxSize = inputs_.maxSize;
    input.isUserSized = inputs_.isUserSized;
    input.previewImageSize = facts_.imageSize;
    input.previewPDFPageSize = facts_.pdfPageSize;
    if (facts_.fileText) input.previewFileText = std::string_view(*facts_.fileText);
    return ResultCardSizing::size(input, measurer);
}

}  // namespace app
