#pragma once

// The fakes the popup's showing benchmarks share: a catalogue without extensions, the controller's
// action source over a real coordinator, and a panel that notes when it is framed for display.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <vector>

#include "Core/Actions/ActionCoordinator.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"

namespace popupbench {

class NoExtensions final : public core::ExtensionManaging {
public:
    void setOnRegister(RegisterHook) override {}
    void setOnUnregister(UnregisterHook) override {}
    void loadExtensions(const std::filesystem::path&, std::function<void()> completion) override {
        if (completion) completion();
    }
};

class CoordinatorSource final : public app::PopupActionSource {
public:
    explicit CoordinatorSource(core::ActionCoordinator& coordinator) : coordinator_(coordinator) {}
    core::ActionList resolveActions(const core::ActionContext& context) override {
        return coordinator_.resolveActions(context);
    }
    core::ActionList searchCatalog(const core::ActionContext& context) override {
        return coordinator_.searchCatalog(context);
    }
    std::shared_ptr<core::BarActionList> barActions(std::shared_ptr<const core::ActionContext> context,
                                                    bool pasteTargets) override {
        return coordinator_.barActions(std::move(context), pasteTargets);
    }
    core::ActionList paletteInlineActions(const core::ActionContext& context) override {
        return coordinator_.paletteInlineActions(context);
    }

private:
    core::ActionCoordinator& coordinator_;
};

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

/// The middle one of `values` (not empty): for showings timed in turn with a floor's, it leaves
/// out those a preemption or a move to another processor happened to hit, which fall on either
/// side at random.
inline double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::ranges::nth_element(values, middle);
    return *middle;
}

inline double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

/// The fake panel, noting when `show` sets its frame for display.
class TimedPanel final : public app::PopupPanelPort {
public:
    explicit TimedPanel(Clock::time_point& framed) : framed_(framed) {}
    core::Rect frame() const override { return frame_; }
    void setFrame(const core::Rect& frame, bool display) override {
        frame_ = app::PopupPanelFrameRule::setFrame(frame, frame_, state_);
        if (display) framed_ = Clock::now();
    }
    bool isVisible() const override { return visible_; }
    void orderFrontWithoutActivation() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    void setAllowsKey(bool allowsKey) override { state_.allowsKey = allowsKey; }
    void makeKeyAndOrderFront() override { visible_ = true; }
    void setPinBottomEdgeOnResize(bool pin) override { state_.pinBottomEdgeOnResize = pin; }
    bool pinsBottomEdgeOnResize() const override { return state_.pinBottomEdgeOnResize; }
    void setReleasesBottomPinAfterGrowth(bool release) override { state_.releasesBottomPinAfterGrowth = release; }
    void setHorizontalAnchor(app::PopupHorizontalAnchor anchor) override { state_.horizontalAnchor = anchor; }
    void setHeightCap(double height) override { state_.heightCap = height; }
    void endUserDrag() override { state_.endUserDrag(); }
    void setIgnoresMouseEvents(bool) override {}
    void setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) override {
        state_.screen = screen;
        state_.workArea = workArea;
    }
    std::optional<core::Rect> screenVisibleFrame() const override { return state_.workArea; }
    core::Point contentToScreen(core::Point p) const override { return p; }
    core::Point screenToContent(core::Point p) const override { return p; }

private:
    Clock::time_point& framed_;
    app::PopupPanelState state_;
    core::Rect frame_{};
    bool visible_ = false;
};

}  // namespace popupbench
