#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/ConcurrencyGate.hpp"
#include "Gleaner/KeyboardStrategyMemory.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/SelectionGatePolicy.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// The X11 PRIMARY selection as its owner publishes it.
struct PrimarySelection {
    std::string text;
    /// Application id of the owner window's application; absent when it cannot be told.
    std::optional<std::string> ownerBundleIdentifier;
    /// Server time at which the owner took the selection.
    std::uint32_t ownerTimestamp = 0;
};

/// A failure reported by a script engine; `what()` is its message.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a retrieval asks of the platform. Each is a narrow seam that the X11 and AT-SPI
/// backends, the clipboard engine and the key poster fill; tests give doubles. Every member may
/// be empty, which the coordinator treats as "answers nothing" / "does nothing".
struct RetrievalServices {
    /// One snapshot of the focused element; blocks, any thread.
    std::function<AXElementInspector::Target()> inspect;
    /// The snapshot for a keyboard gesture (`AXElementInspector::inspectFocus`); empty: `inspect`.
    std::function<AXElementInspector::Target()> inspectFocus;
    /// Runs `trigger` on the main thread, waits for the clipboard to change, answers what was
    /// copied and leaves the user's clipboard as it was. Blocks.
    std::function<std::optional<SelectionResult>(const std::function<void()>& trigger)> copyCapture;
    /// Presses the application's Copy menu item; blocks, any thread.
    std::function<void(const AXElementRef& app)> menuPress;
    /// Posts one key press and release: an X11 keysym with an X11 modifier mask.
    std::function<void(std::uint32_t keysym, std::uint32_t modifiers)> postKey;
    /// Runs an application script and answers its text; throws `ScriptError`. Blocks.
    std::function<std::string(const std::string& source)> scriptRunner;
    /// Reads the PRIMARY selection with its owner; nothing when there is none. Blocks.
    std::function<std::optional<PrimarySelection>()> readPrimary;
    /// Waits the given seconds; ends early when the current task is cancelled.
    std::function<void(double seconds)> sleep;
    /// The application that has the keyboard focus, and the class of the mouse cursor now: what
    /// the facade's shortcut for the current selection reads.
    std::function<std::optional<RunningApplication>()> frontmostApplication;
    std::function<CursorClass()> currentCursor;
    /// The general clipboard. With it and no `copyCapture`, a coordinator copies through
    /// the copy engine under its own configuration.
    std::shared_ptr<Clipboard> clipboard;
    /// Brings an application's window to the front; false when it cannot.
    std::function<bool(const RunningApplication&)> activate;
    /// The focused element of an application, for a direct replacement; null when none.
    std::function<AXElementRef(const RunningApplication&)> focusedElement;
    /// Caps the guarded inspections and Copy presses in flight.
    std::shared_ptr<ConcurrencyGate> inspectGate;
    /// What keyboard gestures learnt per application; the process-wide one when empty.
    std::shared_ptr<KeyboardStrategyMemory> keyboardStrategies;

    /// The services every coordinator gets unless it is given others: those installed by the
    /// platform layer at start-up, else ones that find nothing (an empty snapshot, no copy, no
    /// PRIMARY, a script runner that answers nothing), with a cancellable sleep and the
    /// process-wide gate.
    static RetrievalServices platformDefault();
    /// Installs the platform's services; members left empty keep the defaults above.
    static void installPlatformDefault(RetrievalServices services);

    /// Waits `seconds`, woken early when the current `core::Task` is cancelled.
    static void cancellableSleep(double seconds);
};

}  // namespace gleaner
