#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/System/Subject.hpp"
#include "Gleaner/Platform/GestureEvent.hpp"
#include "QuorinAction/Platform/InputHub.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"
#include "QuorinAction/UI/Popup/Controllers/MenuTracking.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputFallback.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// The popup's watch over the user's input while it shows: a sink on the session's input hub
/// (buttons, wheel notches, coalesced motion, and keys only as Escape or not), the active window
/// and the desktop from the workspace watcher, and this application's menus opening and closing. The sink exists only between `setup` and
/// `remove`. Without the hub (no recording, no permission) it falls back to this application's
/// own windows. Positions arrive in native pixels and leave in logical ones; nothing is logged
/// of any key. Main thread only.
class PopupInputMonitors final : public PopupEventMonitors {
public:
    struct Collaborators {
        InputHub* hub = nullptr;              // null: no global input
        WorkspaceWatcher* workspace = nullptr;  // null: no window or desktop notices
        std::function<ScreenSpace()> screens;
        /// Whether an active window belongs to this process.
        std::function<bool(WorkspaceWatcher::WindowId)> isOwnWindow;
        /// Whether global input may be read now; none: always.
        std::function<bool()> accessibilityGranted;
        std::shared_ptr<PopupInputFallback> fallback;  // null: none
        PopupHoverState* popupHover = nullptr;
        PopupHoverState* subBarHover = nullptr;
        MenuTracking* menus = nullptr;  // null: no menu notices
    };

    /// What the popup asks of the hub.
    static constexpr InputHub::Needs needs{.buttons = true,
                                           .scroll = true,
                                           .motion = InputHub::Motion::always,
                                           .modifiers = true,
                                           .keys = InputHub::Keys::kindAndEscape};

    explicit PopupInputMonitors(Collaborators collaborators);
    ~PopupInputMonitors() override;
    PopupInputMonitors(const PopupInputMonitors&) = delete;
    PopupInputMonitors& operator=(const PopupInputMonitors&) = delete;

    bool isInstalled() const { return installed_; }
    /// The hub's sink delivers (rather than the fallback or nothing).
    bool usesGlobalInput() const { return sink_ != nullptr; }

    void setHandlers(PopupInputHandlers handlers) override { handlers_ = std::move(handlers); }
    void setup() override;
    void remove() override;
    void clearHoverLocations() override;

    /// A hub event as the popup sees it, its position in logical pixels; none for what the
    /// popup ignores (middle and extra buttons).
    static std::optional<PopupInputEvent> convert(const gleaner::GestureEvent& event, const ScreenSpace& screens);

private:
    /// `convert` into an event the caller holds; false for what the popup ignores.
    static bool convertInto(const gleaner::GestureEvent& event, const ScreenSpace& screens, PopupInputEvent& out);
    void deliver(const PopupInputEvent& event);

    Collaborators c_;
    PopupInputHandlers handlers_;
    std::shared_ptr<InputHub::Sink> sink_;
    bool fallbackRunning_ = false;
    bool installed_ = false;
    std::vector<core::Subscription> subscriptions_;
    // The active window last named while installed, kept across showings.
    std::optional<WorkspaceWatcher::WindowId> lastNamedWindow_;
    // Screens are read again only when a showing begins: events of one showing share them.
    ScreenSpace screenSpace_;
};

}  // namespace app
