#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/Hotkeys/PaletteRowShortcuts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/Platform/ClipboardTextReading.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"

namespace app {

/// The application's global hotkeys: the popup hotkey ("togglePopup", Ctrl+Alt+C by default),
/// one hotkey per bindable action ("actionHotkey." + id, none by default) and the palette rows.
/// A press becomes a trigger (a selection with its paste flag) taken from the selection
/// monitor, and drives the popup. Main thread.
class HotkeyManager {
public:
    struct Trigger {
        core::SelectionContext context;
        std::optional<bool> pasteAvailable;
    };

    struct Collaborators {
        core::SettingsStore& settings;
        GlobalShortcuts& shortcuts;
        std::function<std::optional<gleaner::RunningApplication>()> frontmostApp = {};
        std::function<core::Point()> mouseLocation = {};
        /// Resolves an application's rules; none: the shared rule engine.
        std::function<core::AppPolicyContext(const std::string&)> policyResolver = {};
        /// A fresh read for an action hotkey when the monitor has nothing; blocking, any thread.
        SelectionMonitor::Reader reader = {};
        SelectionMonitor::Background background = {};  // none: a thread per collect
        /// The current action list and its changes; none: no action hotkeys.
        const core::Published<core::ActionList>* actions = nullptr;
        /// The popup hotkey's fallback without a selection, read on `background`; none: no
        /// fallback.
        std::shared_ptr<ClipboardTextReading> clipboardText = nullptr;
    };

    explicit HotkeyManager(Collaborators collaborators);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    static Shortcut defaultPopupShortcut() { return Shortcut{'c', Shortcut::control | Shortcut::alt}; }

    /// Remembers both weakly and registers every hotkey. Once, at launch.
    void setup(std::weak_ptr<PopupControlling> popupController,
               std::weak_ptr<core::SelectionMonitoring> selectionMonitor);

    PaletteRowShortcuts& paletteRows() { return paletteRows_; }

    // The handlers, reachable for tests.
    void handleTogglePopup(const std::optional<gleaner::RunningApplication>& frontmostApp);
    void handleActionHotkey(const std::string& id);
    std::optional<Trigger> resolveSynchronousTrigger(const std::optional<gleaner::RunningApplication>& frontmostApp);
    bool triggerAllowed(const std::optional<gleaner::RunningApplication>& frontmost);

private:
    void registerActionHotkeys(const core::ActionList& actions);
    core::AppPolicyContext policyFor(const std::string& bundleIdentifier) const;
    Trigger triggerFrom(const core::RememberedSelection& remembered) const;
    void showClipboardFallback(const gleaner::RunningApplication& frontmost);

    core::SettingsStore& settings_;
    GlobalShortcuts& shortcuts_;
    Collaborators collaborators_;
    PaletteRowShortcuts paletteRows_;
    std::weak_ptr<PopupControlling> popupController_;
    std::weak_ptr<core::SelectionMonitoring> selectionMonitor_;
    std::set<std::string> registeredHotkeyIDs_;
    std::optional<core::Subscription> actionsSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
