#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/Platform/KeyboardEventPoster.hpp"
#include "QuorinAction/Platform/InputHub.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"
#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

namespace app {

class GlobalShortcuts;

/// What the shell uses of this X11 session: the accessibility check, the front application, the
/// clipboard, key posting, window activation, the paste probe, the global input hub, the watcher
/// of the active window and desktop, the window layer of floating panels, the selection monitor
/// and the hotkeys. The backends behind it (AT-SPI with GObject, XTest, XFixes, XRes, RECORD)
/// live in a library of their own, "libvelloq-input.so", which the shell opens after the tray
/// icon shows: loading them is not worth delaying the icon. Each service starts on first use.
/// Main thread only.
class DesktopServices {
public:
    struct Options {
        core::SettingsStore& settings;
        /// The desktop's double-click interval in milliseconds.
        std::uint32_t doubleClickInterval = 400;
        /// Whether the accessibility permission holds now; gates the paste probe.
        std::function<bool()> accessibilityGranted;
        /// A card of the application is showing for this application's selection.
        std::function<bool(const std::optional<std::string>&)> isSuppressedForApp;
        /// The published action list whose bindable actions get hotkeys.
        const core::Published<core::ActionList>* actions = nullptr;
        /// The monitor's `prewarm` hook: work the bar will want for an accepted selection.
        std::function<void(const core::SelectionContext&)> prewarm;
        /// The monitor's `awaitPrewarmed` hook; none: the popup is told at once.
        std::function<void(std::function<void()>)> awaitPrewarmed;
    };

    virtual ~DesktopServices() = default;

    virtual std::shared_ptr<AccessibilityTrust> accessibilityTrust() = 0;
    virtual FrontmostApplicationSource& frontmost() = 0;
    /// The CLIPBOARD selection, the one the selection library copies through; null when the
    /// display has none to offer.
    virtual std::shared_ptr<gleaner::Clipboard> clipboard() = 0;
    /// Posts key presses to the focused window; null without XTest.
    virtual std::shared_ptr<gleaner::KeyboardEventPoster> keyPoster() = 0;
    /// Brings an application's window to the front; false when it did not become active.
    virtual bool activate(const gleaner::RunningApplication& application) = 0;
    /// Starts answering whether a paste into the application's focused element can succeed, on
    /// a worker; none before the selection monitor is made (the probe is gated by its options).
    virtual std::optional<SelectionMonitor::PasteProbe> preparePasteProbe(const gleaner::RunningApplication& application,
                                                                          const core::AppPolicyContext& policy) = 0;
    virtual InputHub& inputHub() = 0;
    virtual WorkspaceWatcher& workspace() = 0;
    virtual WindowLayer& windowLayer() = 0;
    /// The monitor, built stopped with every hook set.
    virtual std::shared_ptr<core::SelectionMonitoring> makeSelectionMonitor(Options options) = 0;
    /// Starts the key grabs and registers the hotkeys (after `makeSelectionMonitor`).
    virtual void setupHotkeys(std::weak_ptr<PopupControlling> popup,
                              std::weak_ptr<core::SelectionMonitoring> monitor) = 0;
    /// Switches the nine palette-row hotkeys on while the search palette shows, off otherwise.
    virtual void setPaletteRowsActive(bool active) = 0;
    /// The named global hotkeys once `setupHotkeys` has made them; null before.
    virtual GlobalShortcuts* shortcuts() = 0;

    /// Opens the input library that lies next to this one. Throws `core::Error` naming the
    /// library when it cannot be loaded.
    static std::unique_ptr<DesktopServices> load();
};

}  // namespace app

/// The input library's entry point.
extern "C" __attribute__((visibility("default"))) app::DesktopServices* velloq_make_desktop_services();
