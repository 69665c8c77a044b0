#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/Hotkeys/HotkeyManager.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"

namespace app {

/// What the application shell starts of this X11 session's input: the selection backends (also
/// installed as the selection library's platform services), the global selection monitor on the
/// input hub with its desktop hooks, the paste probe, and the global hotkeys over key grabs (the
/// pointer they show at comes from a sink of the hub). Built on the main thread when the shell
/// asks for the monitor; main thread only.
class LinuxShellInput final {
public:
    struct Options {
        core::SettingsStore& settings;
        /// The hold's test for editable text under the pointer; none: the I-beam cursor decides.
        std::shared_ptr<EditableTextHitTesting> hitTest;
        /// The desktop's double-click interval in milliseconds.
        std::uint32_t doubleClickInterval = 400;
        /// Whether the accessibility permission holds now; gates the paste probe.
        std::function<bool()> accessibilityGranted;
        /// A card of the application is showing for this application's selection.
        std::function<bool(const std::optional<std::string>&)> isSuppressedForApp;
        /// The published action list whose bindable actions get hotkeys; none: no action hotkeys.
        const core::Published<core::ActionList>* actions = nullptr;
        /// The monitor's `prewarm` hook; none: nothing is prepared ahead.
        std::function<void(const core::SelectionContext&)> prewarm;
        /// The monitor's `awaitPrewarmed` hook; none: the popup is told at once.
        std::function<void(std::function<void()>)> awaitPrewarmed;
        /// Window identities shared with the tray; none: the backends make their own.
        std::shared_ptr<WindowIdentityResolver> identities;
        /// The front window's source shared with the tray; none: the backends make their own.
        std::shared_ptr<FrontmostApplicationSource> front;
        /// The X display; empty: the process's DISPLAY.
        std::string display;
        /// The session's input hub, clipboard and key poster; none: their own.
        std::shared_ptr<XRecordInputHub> hub;
        std::shared_ptr<X11Clipboard> clipboard;
        std::shared_ptr<XTestKeyPoster> keyPoster;
    };

    explicit LinuxShellInput(Options options);
    ~LinuxShellInput();
    LinuxShellInput(const LinuxShellInput&) = delete;
    LinuxShellInput& operator=(const LinuxShellInput&) = delete;

    /// The monitor, built stopped with every hook set.
    std::shared_ptr<SelectionMonitor> makeSelectionMonitor();
    /// Starts the key grabs and registers the hotkeys; combinations another program holds are
    /// logged. `popup` may be empty: the hotkeys then find nothing to show.
    void setupHotkeys(std::weak_ptr<PopupControlling> popup, std::weak_ptr<core::SelectionMonitoring> monitor);

    /// Grabs the palette-row hotkeys while the search palette shows; nothing before the hotkeys.
    void setPaletteRowsActive(bool active);

    /// Starts a paste probe for an application on a worker; nothing without the backends.
    std::optional<SelectionMonitor::PasteProbe> preparePasteProbe(const gleaner::RunningApplication& app,
                                                                  const core::AppPolicyContext& policy);

    /// Every screen with its work area (the panels' reserved strips left out) in native X
    /// pixels, as captured points are: the native side of `currentScreenSpace()`. Main thread.
    static std::vector<gleaner::ScreenArea> screenAreas();

    const LinuxSelectionServices& services() const { return services_; }
    GlobalShortcuts* shortcuts() const { return shortcuts_.get(); }

private:
    Options options_;
    LinuxSelectionServices services_;
    /// The session's one clipboard: copies of the selection library and the hold's fallback.
    std::shared_ptr<gleaner::Clipboard> clipboard_;
    std::shared_ptr<PasteAvailabilityProbe> pasteProbe_;
    /// The permission as last seen on the main thread, for probes on workers.
    std::shared_ptr<std::atomic<bool>> granted_ = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<SelectionMonitor> monitor_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::shared_ptr<InputHub::Sink> hotkeyPointer_;
};

}  // namespace app
