#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelPort.hpp"

namespace app {

/// The one owner of the group sub-bar for the life of the process: places and shows it beside a
/// group's button, follows its content's size, opens it after a dwell, closes it after a grace
/// period once the pointer has left, and feeds its hover state and tooltips. Its timers run on
/// the given clock. Main thread only.
class SubBarPanelController final : public PopupSubBarControlling {
public:
    struct Collaborators {
        std::shared_ptr<SubBarPanelPort> panel;
        std::shared_ptr<PopupTooltipControlling> tooltip;  // null: no tooltips
        std::shared_ptr<core::Clock> clock;
        std::shared_ptr<PopupScreens> screens;
        /// The pointer's screen location now.
        std::function<core::Point()> pointerLocation;
        /// Where the sub-bar's hover location is published.
        PopupHoverState* hover = nullptr;
        /// Tests fill the panel but never put it on screen.
        bool ordersPanelFront = true;
    };

    explicit SubBarPanelController(Collaborators collaborators);
    ~SubBarPanelController() override;
    SubBarPanelController(const SubBarPanelController&) = delete;
    SubBarPanelController& operator=(const SubBarPanelController&) = delete;

    // Queries

    bool isShowing() const override;
    core::Rect panelFrame() const override;
    std::optional<ActiveSubGroupState> activeState() const override { return activeState_; }
    bool isPinned() const { return activeState_ && activeState_->isPinned; }
    bool isOverContent(core::Point point) const override;
    /// A group is open and `actionIndex` is its button's or next to it.
    bool isImmediateNeighbor(int actionIndex) const;
    bool hasPendingDwell() const { return dwellTask_ != 0; }
    bool hasPendingGrace() const { return graceTask_ != 0; }
    const std::optional<core::Rect>& mainBarScreenFrame() const { return mainBarScreenFrame_; }

    // Commands

    void setOnDismiss(std::function<void()> onDismiss) override { onDismiss_ = std::move(onDismiss); }
    bool show(const SubBarShowRequest& request) override;
    /// Closes the sub-bar; `onDismiss` runs only when something was open.
    void hide() override;
    void startDwell(std::function<void()> action) override;
    void cancelDwell(bool startGrace) override;
    /// The 350 ms are counted from the first start: a pending grace close is not restarted.
    void startGrace() override;
    void cancelGrace() override;
    /// Follows the content's size; changes within half a pixel are ignored.
    void resizePanel(core::Size size, std::optional<core::Point> mouseLocation);
    bool updateHoverLocation(const std::optional<core::Point>& point) override;

private:
    template <typename Body>
    auto weakly(Body body) const;
    void showTooltip(const std::string& text, const core::Rect& localFrame, const std::string& theme, bool isDark);
    void cancelDwellTask();

    Collaborators c_;
    core::Clock::TimerID dwellTask_ = 0;
    core::Clock::TimerID graceTask_ = 0;
    std::optional<ActiveSubGroupState> activeState_;
    std::optional<core::Rect> mainBarScreenFrame_;
    std::function<void()> onDismiss_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
