#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Utils/TextDiff.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardPayload.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardSizing.hpp"

namespace app {

/// What the card asks of the world in answer to a key or a button; the view runs it through
/// the callbacks it was given.
enum class ResultCardCommand {
    none,
    dismiss,         // close the preview window, then hide the popup
    cancelFollowUp,
    submitFollowUp,  // the trimmed text is in `ResultCardKeyOutcome::followUpText`
    save,            // save the file, or paste when no save callback was given
    paste,
    copy,
    togglePreviewFile,
    previewText,
};

/// The keys the card answers; every other key is `other`.
enum class ResultCardKey { escape, d, s, space, c, returnKey, other };

struct ResultCardKeyPress {
    ResultCardKey key = ResultCardKey::other;
    bool control = false;  // among the held modifiers; others may be held too
    bool shift = false;
    bool followUpFocused = false;
};

struct ResultCardKeyOutcome {
    bool handled = false;  // consumed; else the key goes on (to the follow-up field)
    ResultCardCommand command = ResultCardCommand::none;
    std::string followUpText;

    bool operator==(const ResultCardKeyOutcome&) const = default;
};

/// The buttons of the card's footer.
enum class ResultCardButton { dismiss, copy, paste, copyFile, save };

/// How one footer button reads. Key names are the desktop's ("Ctrl+C", "Return", "Esc").
struct ResultCardButtonSpec {
    std::string label;
    std::string keyHint;  // shown after the label; empty for none
    bool primary = false; // accent-filled with a white label
    std::string helpText;
    std::string accessibilityLabel;  // empty for none
    ResultCardCommand command = ResultCardCommand::none;

    bool operator==(const ResultCardButtonSpec&) const = default;
};

/// The result card's state and decisions without a widget: change highlighting, the follow-up
/// text, keys, buttons and the loaded preview facts that its size depends on. The view holds
/// one per card identity (a new payload keeps it), draws from it and forwards input to it.
/// Main thread.
class ResultCardModel final {
public:
    /// What the popup hands the card besides the payload.
    struct Inputs {
        ResultCardPayload payload;
        std::optional<bool> canPaste;  // none: unknown, counts as possible
        std::optional<core::Size> maxSize;
        bool isUserSized = false;
        bool isPinned = false;
        bool hasSave = false;
        bool hasFollowUp = false;
        bool hasCancelFollowUp = false;
    };

    /// Facts a file preview load found that the sizing reads.
    struct PreviewFacts {
        std::optional<core::Size> imageSize;
        std::optional<core::Size> pdfPageSize;
        std::optional<std::string> fileText;
        bool fileTextFailed = false;
        bool fileTextTruncated = false;
        bool attempted = false;
    };

    static constexpr double minSimilarity = 0.5;

    explicit ResultCardModel(Inputs inputs);

    const Inputs& inputs() const { return inputs_; }
    const ResultCardPayload& payload() const { return inputs_.payload; }
    /// Takes new inputs; a payload that differs from the last one refreshes the highlighting.
    void setInputs(Inputs inputs);
    /// On appear: refreshes the highlighting; answers whether the follow-up field takes focus.
    bool appear();

    // Change highlighting.
    const std::vector<core::TextDiffSegment>& diffSegments() const { return diffSegments_; }
    bool hasDiff() const { return !diffSegments_.empty(); }
    bool showsDiff() const { return showsDiff_; }
    bool didChooseDiffMode() const { return didChooseDiffMode_; }
    bool showsDiffToggle() const { return hasDiff() && !payload().file; }
    void refreshDiff();
    void toggleDiff();

    // Follow-up field.
    const std::string& followUp() const { return followUp_; }
    void setFollowUp(std::string text) { followUp_ = std::move(text); }
    bool showsFollowUp() const;
    bool isTypingFollowUp() const;
    bool showsResultButtons() const { return !payload().isStreaming; }
    bool isCopyPrimary() const { return inputs_.canPaste == false; }

    // Keys: decided here; the view runs the command.
    ResultCardKeyOutcome handleKey(const ResultCardKeyPress& press);
    ResultCardKeyOutcome handleEscape();
    ResultCardKeyOutcome handleFollowUpReturn(bool shift);

    // Footer.
    std::vector<ResultCardButton> footerButtons() const;
    ResultCardButtonSpec buttonSpec(ResultCardButton button) const;

    // Preview facts and size.
    const PreviewFacts& previewFacts() const { return facts_; }
    void setPreviewFacts(PreviewFacts facts) { facts_ = std::move(facts); }
    /// The file's kind, a text file whose text failed to load counting as other.
    std::optional<core::FileOutputKind> effectiveFileKind() const;
    /// The text the body draws: the plain result, or every change segment joined.
    std::string measuredText() const;
    core::Size size(const TextMeasurer& measurer) const;

private:
    Inputs inputs_;
    std::string followUp_;
    std::vector<core::TextDiffSegment> diffSegments_;
    bool showsDiff_ = false;
    bool didChooseDiffMode_ = false;
    PreviewFacts facts_;
};

}  // namespace app
