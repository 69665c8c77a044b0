#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/Platform/GestureEvent.hpp"
#include "Gleaner/Platform/KeyboardEventPoster.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionGatePolicy.hpp"
#include "QuorinAction/Platform/AccessibilityTrust.hpp"
#include "QuorinAction/Platform/EditableTextHitTesting.hpp"
#include "QuorinAction/Platform/FrontmostApplicationSource.hpp"
#include "QuorinAction/Platform/InputHub.hpp"
#include "QuorinAction/Platform/PasteAvailabilityProbing.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"

namespace app {

class ShortcutGrabbing;

/// What the session's backends offer a selection monitor and the selection library, built
/// together once. Members are empty where the session lacks what they need.
struct SelectionBackends {
    /// A feed of the user's gestures with every key, for one monitor.
    std::function<std::shared_ptr<gleaner::GestureEventSource>()> makeEvents = {};
    /// The CLIPBOARD, for the copies that leave the user's clipboard as it was and the hold's
    /// fallback.
    std::shared_ptr<gleaner::Clipboard> clipboard = {};
    /// The hold's test for editable text under the pointer.
    std::shared_ptr<EditableTextHitTesting> hitTest = {};
    /// Blocks up to its own deadline: run it off the main thread.
    std::shared_ptr<PasteAvailabilityProbing> pasteProbe = {};
    /// The class of the cursor the display shows now.
    std::function<gleaner::CursorClass()> cursor = {};
    /// Whether another application's window covers the point (`frontmost`: the process just read
    /// as the front one, 0 for none), and the question's head start.
    std::function<bool(core::Point, pid_t frontmost)> isOverlayPresent = {};
    std::function<void()> prepareOverlayCheck = {};
    /// The frames of the desktop's panels and docks, front to back.
    std::function<std::vector<core::Rect>()> panelFrames = {};
    /// The retrieval's platform hooks over these backends, the clipboard and window activation
    /// included.
    gleaner::RetrievalServices retrieval = {};
};

/// The session's backends as the shell uses them: the accessibility check, the front
/// application, the clipboard, key posting, window activation, the global input hub, the watcher
/// of the active window and desktop, the window layer of floating panels, what a selection
/// monitor reads with and the key grabs of global shortcuts. Each service starts on first use.
/// Main thread only.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    virtual std::shared_ptr<AccessibilityTrust> accessibilityTrust() = 0;
    virtual FrontmostApplicationSource& frontmost() = 0;
    /// The applications with a window on the desktop now, each once; none where the display
    /// lists no windows.
    virtual std::vector<core::RunningApplication> runningApplications() { return {}; }
    /// The CLIPBOARD selection, the one the selection library copies through; null when the
    /// display has none to offer.
    virtual std::shared_ptr<gleaner::Clipboard> clipboard() = 0;
    /// Posts key presses to the focused window; null without XTest.
    virtual std::shared_ptr<gleaner::KeyboardEventPoster> keyPoster() = 0;
    /// Brings an application's window to the front; false when it did not become active.
    virtual bool activate(const gleaner::RunningApplication& application) = 0;
    virtual InputHub& inputHub() = 0;
    virtual WorkspaceWatcher& workspace() = 0;
    virtual WindowLayer& windowLayer() = 0;
    /// The selection backends, built at the first call; the paste probe answers nothing while
    /// `accessibilityGranted` (asked on the probe's thread) says no.
    virtual SelectionBackends selectionBackends(std::function<bool()> accessibilityGranted) = 0;
    /// Exclusive grabs of key combinations. The input hub then knows the grabbed ones for the
    /// hotkeys', not typing.
    virtual std::shared_ptr<ShortcutGrabbing> shortcutGrabber() = 0;
};

}  // namespace app
