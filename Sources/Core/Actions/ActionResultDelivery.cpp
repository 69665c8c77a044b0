/*
 * Turns an action's raw result into the result to carry out, plus an optional toast. Control runs
 * from resolve through select, which either returns the delivery's own secondary result or settles
 * on one delivery mode and maps text and file results through it. The toast is chosen last,
 * because the fallback depends on the case that is left after pasting has been ruled in or out.
 * The default toasts are the one thing kept between calls; everything else comes from the
 * arguments.
 */
#include "Core/Actions/ActionResultDelivery.hpp"

#include <filesystem>
#include <system_error>

#include "Core/System/Localization.hpp"

namespace core::ActionResultDelivery {
namespace {

using D = ExtensionResultDelivery;

// The default toasts share the success style and differ in message and symbol. L is called when
// the toast is built, so the wording is fixed from then on for callers that keep the toast in a
// static.
StatusFeedback successToast(const char* message, const char* symbol) {
    return StatusFeedback{L(message), StatusFeedback::Style::success, std::string(symbol), false, false};
}

// The first source that has a value wins: a preference of paste beats a recommendation of save.
// The mode is chosen without checking that it suits the result, so a file can arrive at mapFile
// with paste and a text at mapText with open, and both mappers have to accept every value of D.
D effectiveDelivery(const ActionResult& raw, std::optional<ResultDeliveryPreference> preference,
                    std::optional<ExtensionResultDelivery> recommendedResult,
                    std::optional<ExtensionOutputKind> outputKind) {
    if (preference) {
        switch (*preference) {
            case ResultDeliveryPreference::preview:
                return D::preview;
            case ResultDeliveryPreference::paste:
                return D::paste;
            case ResultDeliveryPreference::copy:
                return D::copy;
        }
    }
    if (recommendedResult) return *recommendedResult;
    // The declared kind counts here, not the case of the raw result: a Text result with a kind
    // other than text gets preview, so a primary click shows it in the card instead of pasting it.
    if (outputKind) return *outputKind == ExtensionOutputKind::text ? D::pasteOrCopy : D::preview;
    return raw.is<result::Text>() ? D::pasteOrCopy : D::preview;
}

// The primary click follows the mode and the secondary click offers the alternative. With preview,
// primary gives Text and secondary gives Copy; with copy, primary gives Copy, so secondary must
// give Text or both clicks would do the same.
ActionResult mapText(const std::string& text, ClickIntent click, D delivery) {
    if (click == ClickIntent::secondary) {
        if (delivery == D::copy) return result::Text{text};
        return result::Copy{text};
    }
    switch (delivery) {
        case D::preview:
            return result::Text{text};
        case D::copy:
            return result::Copy{text};
        // Open and save need a file, which a text result does not have, so they fall back to
        // pasting. Whether pasting is possible is not known here; resolve turns the Paste into a
        // Copy afterwards when it is not.
        case D::paste:
        case D::pasteOrCopy:
        case D::open:
        case D::save:
            return result::Paste{text};
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when an enumerator is added without a case.
    return result::Paste{text};
}

// Makes a relative path absolute against the current directory before it becomes a URL. The
// overload with an error code does not report failure by throwing but returns an empty path, so on
// an error the path is used as it was given.
URL fileURL(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return URL::fileURL(error ? path : absolute);
}

// Mirrors mapText for files: a secondary click copies the file, unless copying is already what the
// primary click does, in which case it shows the card.
ActionResult mapFile(const FileOutputPayload& payload, ClickIntent click, D delivery) {
    if (click == ClickIntent::secondary) {
        if (delivery == D::copy) return result::File{payload};
        return result::CopyFile{payload.url()};
    }
    switch (delivery) {
        case D::preview:
        // A file has no paste result of its own, so both paste modes show it in the card, where
        // preview would put it too. A user preference of paste therefore changes text results but
        // leaves files as they are.
        case D::paste:
        case D::pasteOrCopy:
            return result::File{payload};
        case D::copy:
            return result::CopyFile{payload.url()};
        case D::open:
            return result::OpenURL{fileURL(payload.url())};
        case D::save:
            return result::SaveFile{payload.url()};
    }
    return result::File{payload};
}

// Keeps the payload and changes just the case: Paste becomes Copy and PasteContent becomes
// CopyContent. Any other result comes back as a plain copy, so applying this twice, as a secondary
// click with pasting ruled out does, has no further effect.
ActionResult pasteAsCopy(const ActionResult& result) {
    if (const auto* paste = result.as<result::Paste>()) return result::Copy{paste->text};
    if (const auto* paste = result.as<result::PasteContent>()) return result::CopyContent{paste->content};
    return result;
}

// Looks at the outermost case alone, so a sequence that contains a Copy gets no default toast, and
// neither does a Paste, a Text or a Cut. The toast is copied into the optional; the shared one
// stays untouched.
std::optional<StatusFeedback> defaultToast(const ActionResult& result) {
    if (result.is<result::SaveFile>()) return savedFileToast();
    if (result.is<result::CopyFile>()) return copiedFileToast();
    if (result.is<result::Copy>() || result.is<result::CopyContent>() ||
        result.is<result::CopyDefinition>()) {
        return copiedToast();
    }
    return std::nullopt;
}

}  // namespace

ActionResult select(const ActionResult& raw, ClickIntent clickIntent,
                    const std::optional<ActionDelivery>& delivery,
                    std::optional<ResultDeliveryPreference> preference,
                    std::optional<ExtensionResultDelivery> recommendedResult,
                    std::optional<ExtensionOutputKind> outputKind) {
    // This comes before the mode is worked out, so the user's preference has no say over a
    // secondary result that the action supplies. It is returned as it stands: a Paste in it
    // remains a Paste unless resolve converts it.
    if (clickIntent == ClickIntent::secondary && delivery && delivery->secondary) return *delivery->secondary;

    const D effective = effectiveDelivery(raw, preference, recommendedResult, outputKind);
    if (const auto* text = raw.as<result::Text>()) return mapText(text->text, clickIntent, effective);
    if (const auto* file = raw.as<result::File>()) return mapFile(file->payload, clickIntent, effective);
    // Text and file results have left by now, and their mappers already took the click into
    // account. What remains has no delivery mode, so replacing a paste is the one change a
    // secondary click makes.
    if (clickIntent == ClickIntent::secondary) return pasteAsCopy(raw);
    return raw;
}

// The steps depend on each other: select, then the paste check, then the toast. For example, Text
// "hi" with a primary click, no delivery, preference, recommendation or kind, and canPaste false
// becomes Paste "hi" in select, then Copy "hi", and so gets the "Copied" toast.
Resolution resolve(const ActionResult& raw, ClickIntent clickIntent, bool canPaste,
                   const std::optional<ActionDelivery>& delivery,
                   std::optional<ResultDeliveryPreference> preference,
                   std::optional<ExtensionResultDelivery> recommendedResult,
                   std::optional<ExtensionOutputKind> outputKind) {
    ActionResult selected = select(raw, clickIntent, delivery, preference, recommendedResult, outputKind);
    // Checked after select so that it covers pastes from all sources: the raw result, a mapped
    // text and the delivery's secondary result.
    if (!canPaste) selected = pasteAsCopy(selected);

    std::optional<StatusFeedback> toast;
    // The delivery's toast goes with the click and not with the result, so it is kept even when
    // the line above has turned the paste into a copy.
    if (delivery)
        toast = clickIntent == ClickIntent::primary ? delivery->primaryToast : delivery->secondaryToast;
    // Must look at the selected result, not the raw one: a Text that ended as a Copy needs the
    // "Copied" toast. It also has to run before the selected result is moved into the Resolution.
    if (!toast) toast = defaultToast(selected);
    return Resolution{std::move(selected), std::move(toast)};
}

// The local static is built on the first call, which the language makes safe when several threads
// arrive together, and the reference stays valid until the program ends. The other two toasts work
// the same way.
const StatusFeedback& copiedToast() {
    static const StatusFeedback toast = successToast("Copied", "checkmark");
    return toast;
}

const StatusFeedback& copiedFileToast() {
    static const StatusFeedback toast = successToast("Copied File", "doc.on.doc");
    return toast;
}

const StatusFeedback& savedFileToast() {
    static const StatusFeedback toast = successToast("File Saved", "arrow.down.circle");
    return toast;
}

}  // namespace core::ActionResultDelivery
