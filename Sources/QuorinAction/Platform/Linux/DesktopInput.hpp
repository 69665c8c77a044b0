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
#include "QuorinAction/Platform/PermissionManager.hpp"
#include "QuorinAction/Platform/PopupControlling.hpp"
#include "QuorinAction/UI/StatusMenu.hpp"

namespace app {

/// What the shell uses of this X11 session's input: the accessibility check, the front
/// application, the selection monitor and the hotkeys. The backends behind it (AT-SPI with
/// GObject, XTest, XFixes, XRes, RECORD) live in a library of their own, "libvelloq-input.so",
/// which the shell opens after the tray icon shows: loading them is not worth delaying the icon.
/// Main thread only.
class DesktopInput {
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
    };

    virtual ~DesktopInput() = default;

    virtual std::shared_ptr<AccessibilityTrust> accessibilityTrust() = 0;
    virtual FrontmostApplicationSource& frontmost() = 0;
    /// The monitor, built stopped with every hook set.
    virtual std::shared_ptr<core::SelectionMonitoring> makeSelectionMonitor(Options options) = 0;
    /// Starts the key grabs and registers the hotkeys (after `makeSelectionMonitor`).
    virtual void setupHotkeys(std::weak_ptr<PopupControlling> popup,
                              std::weak_ptr<core::SelectionMonitoring> monitor) = 0;

    /// Opens the input library that lies next to this one. Throws `core::Error` naming the
    /// library when it cannot be loaded.
    static std::unique_ptr<DesktopInput> load();
};

}  // namespace app

/// The input library's entry point.
extern "C" __attribute__((visibility("default"))) app::DesktopInput* velloq_make_desktop_input();
