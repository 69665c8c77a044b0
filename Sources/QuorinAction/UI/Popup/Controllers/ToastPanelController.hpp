#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelPort.hpp"
#include "QuorinAction/UI/Popup/Model/ToastPlacer.hpp"

namespace app {

/// The one toast of the application: shows one feedback at a time near an anchor, keeps a
/// loading or keep-visible toast up until it is replaced or hidden, and dismisses every other
/// one after a fixed time. The pointer resting on an ordinary toast holds it, but never past
/// its deadline: leaving after the deadline hides it at once. Main thread only.
class ToastPanelController final : public PopupToastControlling {
public:
    struct Collaborators {
        std::shared_ptr<ToastPanelPort> panel;
        std::shared_ptr<PopupScreens> screens;
        core::SettingsStore& settings;
        std::shared_ptr<core::Clock> clock;
        /// The screen holding the pointer; none (or empty): the primary screen.
        std::function<std::optional<std::size_t>(const ScreenSpace&)> pointerScreen = {};
        std::uint64_t autoDismissNanoseconds = 1'200'000'000;
        PopupPresentationPolicy presentation = {};
    };

    explicit ToastPanelController(Collaborators collaborators);
    ~ToastPanelController() override;
    ToastPanelController(const ToastPanelController&) = delete;
    ToastPanelController& operator=(const ToastPanelController&) = delete;

    // PopupToastControlling
    std::optional<core::StatusFeedback> currentFeedback() const override { return currentFeedback_; }
    bool isLoading() const override { return isLoading_; }
    void hide() override;
    void show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame,
              OnCancel onCancel) override;
    void showLoading(const std::string& message, std::optional<core::Rect> anchorFrame, OnCancel onCancel) override;
    void swapTo(const core::StatusFeedback& feedback) override;

    /// On screen; under a policy that never orders panels front, whether a toast was shown.
    bool isShowing() const;
    /// When the current ordinary toast goes away; none for loading and keep-visible ones.
    std::optional<core::Clock::SteadyTimePoint> dismissalDeadline() const { return dismissalDeadline_; }
    const std::optional<core::Rect>& lastAnchorFrame() const { return placer_.lastAnchorFrame(); }

private:
    void handleHover(bool inside);
    void startDismissal();
    void scheduleDismissal();
    void cancelTimer();

    Collaborators c_;
    ToastPlacer placer_;
    std::optional<core::StatusFeedback> currentFeedback_;
    bool isLoading_ = false;
    bool isShowing_ = false;
    std::optional<core::Clock::SteadyTimePoint> dismissalDeadline_;
    std::optional<core::Clock::TimerID> dismissTimer_;
    // Lets the view's callbacks and timers that outlive the controller find that out.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
