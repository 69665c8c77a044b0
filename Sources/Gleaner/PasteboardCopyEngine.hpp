#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// Reads a selection by making its application copy it: saves the clipboard whole, runs the
/// trigger (a Copy menu press or a copy chord), waits for new text, reads it with its rich
/// representations and puts the saved clipboard back at once. The user's clipboard is never
/// left changed, and nothing is triggered when it could not be saved whole.
///
/// `capture` blocks its calling thread (never the main thread: the wait for the target's copy is
/// event-driven, and the clipboard keeps serving meanwhile on its own connection).
class PasteboardCopyEngine {
public:
    /// Whether a synthetic copy may be sent now. Empty: always.
    using Authorization = std::function<bool()>;
    /// The application id of the frontmost application, which picks the default deadline.
    using FrontmostIdentifier = std::function<std::optional<std::string>()>;

    explicit PasteboardCopyEngine(SelectionConfiguration configuration, Authorization isCopyAuthorized = {},
                                  FrontmostIdentifier frontmostIdentifier = {});

    /// The copied selection, or nothing. Without `timeout` the deadline follows the frontmost
    /// application. `restoreDelay` has no effect: the clipboard is put back right after the read.
    std::optional<SelectionResult> capture(Clipboard& clipboard, std::optional<double> timeout,
                                           std::optional<double> restoreDelay,
                                           const std::function<void()>& trigger) const;

    static double pollingTimeout(const std::optional<std::string>& bundleIdentifier,
                                 const SelectionConfiguration& configuration);
    static bool hasSelection(const std::optional<std::string>& text);
    static bool isMultiProcess(const std::string& bundleIdentifier);
    static bool isBrowser(const std::string& bundleIdentifier);
    /// Every representation of the first item, marker types and owner references left out.
    static std::vector<PasteboardFlavor> captureFlavors(const ClipboardContents& contents);
    /// A small HTML document of the RTF's text; nothing when it is not RTF.
    static std::optional<std::string> htmlFromRTFData(std::string_view rtf);
    /// HTML bytes as text: UTF-8, or UTF-16 with a byte-order mark (as some browsers serve it).
    static std::optional<std::string> decodeHTML(std::string_view bytes);

    const SelectionConfiguration& configuration() const { return configuration_; }

private:
    SelectionConfiguration configuration_;
    Authorization isCopyAuthorized_;
    FrontmostIdentifier frontmostIdentifier_;
};

}  // namespace gleaner
