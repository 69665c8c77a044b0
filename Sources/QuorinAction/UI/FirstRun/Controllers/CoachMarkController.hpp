#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/FirstRun/Model/FirstRunPlacement.hpp"

namespace app {

/// The one-time hint below the tray icon after set-up: shown once, gone after 12 seconds or at
/// the first dismissal of any kind, after which "hasDismissedPostOnboardingCoachMark" keeps
/// every later controller from showing it. Main thread.
class CoachMarkController {
public:
    static constexpr core::Clock::Duration autoDismissDelay{12000};

    /// The floating card the controller places.
    class Panel {
    public:
        virtual ~Panel() = default;
        /// The card's own size, with its wording laid out.
        virtual core::Size fittingSize() = 0;
        /// Shows the card at `frame` without taking the keyboard.
        virtual void orderFront(const core::Rect& frame) = 0;
        virtual void orderOut() = 0;
    };

    CoachMarkController(core::SettingsStore& settings, bool accessibilityGranted, std::function<void()> onSetupAction,
                        std::shared_ptr<core::Clock> clock, std::shared_ptr<Panel> panel);

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool isShowing() const { return isShowing_; }

    /// Shows the card under `anchor` (the tray icon's frame), unless it shows already or was
    /// dismissed for good.
    void show(const std::optional<core::Rect>& anchor, const std::vector<FirstRunPlacement::Screen>& screens);
    /// Hides the card and records the dismissal for good; nothing when it does not show.
    void dismiss();
    /// The card's setup button: dismissed first, then the setup action.
    void handleSetupTapped();

private:
    core::SettingsStore& settings_;
    bool accessibilityGranted_;
    std::function<void()> onSetupAction_;
    std::shared_ptr<core::Clock> clock_;
    std::shared_ptr<Panel> panel_;
    std::unique_ptr<core::TimerHandle> autoDismiss_;
    bool isShowing_ = false;
};

}  // namespace app
