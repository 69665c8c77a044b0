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
#include "QuorinAction/Platform/DesktopServices.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"

namespace app {

/// What the tray application makes of the session's input from the backends of the input
/// library: the global selection monitor with its desktop hooks, the paste probes on their
/// workers, and the global hotkeys over key grabs (the pointer they show at comes from a sink
/// of the hub). Main thread only.
class SessionInput final {
public:
    struct Options {
        /// The desktop's double-click interval in milliseconds.
        std::uint32_t doubleClickInterval = 400;
        /// Whether the accessibility permission holds now; gates the paste probe.
        std::function<bool()> accessibilityGranted;
        /// Every screen with its work area in native pixels, as captured points are.
        std::function<std::vector<gleaner::ScreenArea>()> screens;
        /// The shell's own hooks of the monitor: suppression, prewarming and the hand-off's wait.
        std::function<bool(const std::optional<std::string>&)> isSuppressedForApp;
        std::function<void(const core::SelectionContext&)> prewarm;
        std::function<void(std::function<void()>)> awaitPrewarmed;
    };

    explicit SessionInput(core::SettingsStore& settings) : settings_(settings) {}
    ~SessionInput();
    SessionInput(const SessionInput&) = delete;
    SessionInput& operator=(const SessionInput&) = delete;

    /// The monitor, built stopped with every hook set; the selection library's platform services
    /// and event source are installed from the same backends.
    std::shared_ptr<SelectionMonitor> makeSelectionMonitor(DesktopServices& desktop, Options options);
    /// Starts the key grabs and registers the hotkeys of `actions`' bindable actions (none: no
    /// action hotkeys); combinations another program holds are logged. `popup` may be empty: the
    /// hotkeys then find nothing to show.
    void setupHotkeys(DesktopServices& desktop, const core::Published<core::ActionList>* actions,
                      std::weak_ptr<PopupControlling> popup, std::weak_ptr<core::SelectionMonitoring> monitor);

    /// Grabs the palette-row hotkeys while the search palette shows; nothing before the hotkeys.
    void setPaletteRowsActive(bool active);
    /// Starts a paste probe for an application on a worker; nothing before the monitor is made
    /// or without the accessibility bus.
    std::optional<SelectionMonitor::PasteProbe> preparePasteProbe(const gleaner::RunningApplication& app,
                                                                  const core::AppPolicyContext& policy);
    /// The named global hotkeys once `setupHotkeys` has made them; null before.
    GlobalShortcuts* shortcuts() const { return shortcuts_.get(); }

private:
    core::SettingsStore& settings_;
    std::function<bool()> accessibilityGranted_;
    /// The permission as last seen on the main thread, for probes on workers.
    std::shared_ptr<std::atomic<bool>> granted_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PasteAvailabilityProbing> pasteProbe_;
    /// The session's one clipboard: the hold's fallback and the popup hotkey's.
    std::shared_ptr<gleaner::Clipboard> clipboard_;
    std::weak_ptr<SelectionMonitor> monitor_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::shared_ptr<InputHub::Sink> hotkeyPointer_;
};

}  // namespace app
