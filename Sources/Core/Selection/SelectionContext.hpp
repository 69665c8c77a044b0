#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/RichPasteboardPayload.hpp"
#include "Core/Rules/SelectionGatePolicy.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Selection/RunningApplication.hpp"

namespace core {

/// An application's identity: its application id and localized name.
struct AppIdentity {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;

    bool operator==(const AppIdentity&) const = default;
};

/// The resolved policy of one application.
struct AppPolicyContext {
    bool disabled = false;      // selections in the application are ignored
    bool hotkeyOnly = false;    // the bar shows there only through the hotkey
    bool denyPaste = false;     // pasting into the application is never offered
    bool useMenuCopy = false;   // the Copy menu item may be used to read the selection
    SelectionRetrievalMode retrievalMode = SelectionRetrievalMode::axTextControl;
    SelectionGatePolicy gate = SelectionGatePolicy::defaultPolicy();

    /// The policy of an application that no rule touches.
    static const AppPolicyContext& defaultPolicy();
};

/// One captured selection. Stored as given: no trimming, no length check.
struct SelectionContext {
    std::string text;
    AppIdentity sourceApp;
    pid_t sourceProcessIdentifier = 0;  // the source window's process; 0 when unknown
    std::uint64_t sourceWindow = 0;     // the X window the text was selected in; 0 when unknown
    Point cursorPosition;
    std::optional<Point> mouseDownLocation;
    std::optional<Rect> selectionBounds;
    std::chrono::system_clock::time_point timestamp;
    AppPolicyContext appPolicy;
    bool isClipboardFallback = false;  // came from the clipboard because no selection was readable
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    std::vector<RichPasteboardFlavor> flavors;
};

/// Sets the context's source: the application's identity, its process and its window.
void setSource(SelectionContext& context, const RunningApplication& application);
/// The context's source as a running application, for activating the window it came from.
RunningApplication sourceApplication(const SelectionContext& context);

/// One retrieved selection before it becomes a context.
struct TextResult {
    std::string text;
    std::optional<Rect> bounds;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    std::vector<RichPasteboardFlavor> flavors;
};

/// A remembered selection and whether pasting is possible (absent when not probed).
struct RememberedSelection {
    SelectionContext context;
    std::optional<bool> canPaste;
};

/// The selection monitor, implemented by the application. `currentSelection` blocks; call it
/// off the main thread.
class SelectionMonitoring {
public:
    using SelectionCallback = std::function<void(const SelectionContext&, std::optional<bool>)>;

    virtual ~SelectionMonitoring() = default;

    virtual SelectionCallback onSelection() const = 0;
    virtual void setOnSelection(SelectionCallback callback) = 0;
    virtual std::optional<RememberedSelection> latestSelection() const = 0;
    virtual std::optional<RememberedSelection> currentSelection(const std::optional<std::string>& bundleIdentifier) = 0;
    /// How old a remembered selection may be and still be handed out, in seconds.
    static constexpr double selectionMaxAge = 30;

    /// By default: the remembered selection when it belongs to that application and is at most
    /// `selectionMaxAge` seconds old.
    virtual std::optional<RememberedSelection> synchronousSelection(
        const std::optional<std::string>& bundleIdentifier) const;
    virtual void clearSelection() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/// A reader of an application's selection. Blocking.
class TextRetrieving {
public:
    virtual ~TextRetrieving() = default;
    virtual std::optional<TextResult> retrieve(const AppIdentity& app, const AppPolicyContext& policy) = 0;
    std::optional<std::string> retrieveText(const AppIdentity& app, const AppPolicyContext& policy);
};

}  // namespace core
