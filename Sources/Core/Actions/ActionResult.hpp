#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Actions/FileOutputPayload.hpp"
#include "Core/Actions/KeyPressSpec.hpp"
#include "Core/Actions/RichPasteboardPayload.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/URL.hpp"

namespace core {

struct ActionResult;

/// The cases of `ActionResult`, one struct each, in case order. Each describes one effect for
/// the application's result handler; Core only produces and maps them.
namespace result {

/// The action failed; the handler reports the error.
struct Failure {
    Error error;
};
/// Open the URL with its default application.
struct OpenURL {
    URL url;
};
struct OpenURLInApp {
    URL url;
    std::string appBundleIdentifier;
};
/// Put the text on the clipboard.
struct Copy {
    std::string text;
};
/// Cut the selection; the payload is the cut text.
struct Cut {
    std::string text;
};
/// Replace the selection with the text by pasting.
struct Paste {
    std::string text;
};
struct PasteContent {
    RichPasteboardPayload content;
};
struct CopyContent {
    RichPasteboardPayload content;
};
/// Show the text in the result card.
struct Text {
    std::string text;
};
/// Offer the sharing services for the text.
struct ShowServices {
    std::string text;
};
/// Copy the dictionary definition of the word.
struct CopyDefinition {
    std::string word;
};
struct ShareService {
    std::string identifier;
    std::string text;
};
/// Post a user notification.
struct Notify {
    std::string title;
    std::string body;
};
struct Toast {
    StatusFeedback feedback;
};
struct OpenConfiguration {
    ConfigurationRequest request;
};
/// Carry out each result in order.
struct Sequence {
    std::vector<ActionResult> results;
};
/// Post the key press to the frontmost application.
struct KeyPress {
    KeyPressSpec spec;
};
struct RunShortcut {
    std::string name;
    std::optional<std::string> input = std::nullopt;
};
/// Show the produced file in the result card.
struct File {
    FileOutputPayload payload;
};
/// Put the file on the clipboard.
struct CopyFile {
    std::filesystem::path url;
};
/// Save the file to a location the user chooses.
struct SaveFile {
    std::filesystem::path url;
};
/// Done; nothing further to carry out.
struct Success {};
/// Post the system paste key press.
struct SimulatePaste {};
struct None {};

using Variant =
    std::variant<Failure, OpenURL, OpenURLInApp, Copy, Cut, Paste, PasteContent, CopyContent, Text,
                 ShowServices, CopyDefinition, ShareService, Notify, Toast, OpenConfiguration, Sequence,
                 KeyPress, RunShortcut, File, CopyFile, SaveFile, Success, SimulatePaste, None>;

}  // namespace result

/// What an action's `perform` returns: one of the case structs of `core::result`. Visit it with
/// `std::visit(visitor, result.variant())`; an exhaustive visitor stops compiling when a case is
/// added. Results are not compared as a whole.
struct ActionResult : result::Variant {
    using result::Variant::Variant;
    using result::Variant::operator=;

    const result::Variant& variant() const& { return *this; }
    result::Variant& variant() & { return *this; }
    result::Variant&& variant() && { return std::move(*this); }

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(variant());
    }
    /// The payload when the result is of that case.
    template <typename Case>
    const Case* as() const& {
        return std::get_if<Case>(&variant());
    }
    /// Not on a temporary: the pointer would dangle.
    template <typename Case>
    const Case* as() const&& = delete;

    /// Whether carrying the result out closes the popup: not for text and file (the result
    /// card shows them), not for a toast kept visible, and for a sequence only when it is not
    /// empty and every element dismisses.
    bool dismissesPopup() const;
    /// Whether the result is a toast or a sequence holding one at any depth.
    bool containsToast() const;
};

}  // namespace core
