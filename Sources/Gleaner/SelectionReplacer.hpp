#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/KeyTable.hpp"
#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/SelectionConfiguration.hpp"

namespace gleaner {

/// Puts new text in place of the user's selection in another application: a direct
/// accessibility set for plain text where the element allows it, else a paste (write the
/// replacement, activate the target, post its paste chord) after which the user's clipboard is
/// put back once the target has fetched the replacement. Every dependence on the target goes
/// through the closures, whose defaults are the platform's.
///
/// `replace` blocks its calling thread until the clipboard is settled; run it on a worker.
class SelectionReplacer {
public:
    using FocusedElementProvider = std::function<AXElementRef(const RunningApplication&)>;
    using DirectAXReplacer = std::function<bool(const AXElementRef&, const std::string&)>;
    /// One key press and release: an X11 keysym with an X11 modifier mask.
    using KeyPoster = std::function<void(std::uint32_t keysym, std::uint32_t modifiers)>;
    /// Brings the application's window to the front; false when it cannot (it quit, it has no
    /// window, the window manager refused).
    using AppActivator = std::function<bool(const RunningApplication&)>;
    using FrontmostProvider = std::function<std::optional<RunningApplication>()>;
    using Sleeper = std::function<void(double seconds)>;

    /// X11 modifier masks.
    static constexpr std::uint32_t shiftMask = core::KeyTable::shiftMask;
    static constexpr std::uint32_t controlMask = core::KeyTable::controlMask;
    static constexpr std::uint32_t altMask = core::KeyTable::altMask;

    /// The longest wait for the target to fetch the replacement before the clipboard is put back.
    static constexpr double deliveryCeiling = 2.0;
    /// The shortest delivery delay for rich-document applications.
    static constexpr double richDocumentDelay = 0.35;

    struct Chord {
        std::uint32_t keysym = 0;
        std::uint32_t modifiers = 0;

        bool operator==(const Chord&) const = default;
    };

    /// Empty closures and a null clipboard take the platform's (`RetrievalServices`).
    SelectionReplacer(SelectionConfiguration configuration, std::shared_ptr<Clipboard> pasteboard,
                      FocusedElementProvider focusedElementProvider = {}, DirectAXReplacer directAXReplacer = {},
                      KeyPoster keyPoster = {}, AppActivator appActivator = {}, FrontmostProvider frontmost = {},
                      Sleeper sleep = {});

    /// Throws `GleanerError::targetApplicationUnavailable()` when the target quit or cannot be
    /// activated (the clipboard is put back first), and `GleanerError::replacementFailed` when
    /// there is no clipboard or the user's clipboard could not be saved whole.
    void replace(const std::string& text, const std::optional<std::string>& html,
                 const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                 const std::optional<RunningApplication>& target, bool matchStyle, bool restorePasteboard) const;
    void replaceSelection(const std::string& text, const std::optional<std::string>& html,
                          const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                          const std::optional<RunningApplication>& target, bool matchStyle,
                          bool restorePasteboard) const {
        replace(text, html, rtf, flavors, target, matchStyle, restorePasteboard);
    }

    /// Control+V; terminals paste with Control+Shift+V. Matching the style is Control+Shift+V,
    /// in LibreOffice Control+Alt+Shift+V. Nothing when the configured key is not a letter.
    static std::optional<Chord> pasteChord(const SelectionConfiguration& configuration,
                                           const std::optional<std::string>& bundleIdentifier, bool matchStyle);
    /// The configured delivery delay, at least `richDocumentDelay` for rich-document applications.
    static double deliveryDelay(const SelectionConfiguration& configuration,
                                const std::optional<std::string>& bundleIdentifier);
    /// Sets the element's selected text, when the element allows it.
    static bool defaultDirectAXReplacer(const AXElementRef& element, const std::string& text);

private:
    SelectionConfiguration configuration_;
    std::shared_ptr<Clipboard> pasteboard_;
    FocusedElementProvider focusedElementProvider_;
    DirectAXReplacer directAXReplacer_;
    KeyPoster keyPoster_;
    AppActivator appActivator_;
    FrontmostProvider frontmost_;
    Sleeper sleep_;
};

}  // namespace gleaner
