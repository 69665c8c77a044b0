#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "QuorinAction/UI/Popup/Controllers/TooltipPanelPort.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupTooltipView.hpp"

class QVariantAnimation;

namespace app {

class WindowLayer;

/// The tooltip on screen: a floating window above the bar and the sub-bar that takes no click,
/// hosting the tooltip view inside the shadow margin. Fades animate the window's opacity (a
/// compositor shows them; without one the window simply appears and goes). Made at the first
/// tooltip. Main thread.
class TooltipPanelWindow final : public TooltipPanelPort {
public:
    /// `reduceMotion` answers whether fades are skipped; none: they never are.
    TooltipPanelWindow(WindowLayer* layer, std::function<bool()> reduceMotion);
    ~TooltipPanelWindow() override;
    TooltipPanelWindow(const TooltipPanelWindow&) = delete;
    TooltipPanelWindow& operator=(const TooltipPanelWindow&) = delete;

    core::Size layout(const Content& content) override;
    void setFrame(const core::Rect& frame) override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    /// A fade's target from the moment it starts, as the controller reads it.
    double alpha() const override { return alpha_; }
    double opacity() const { return opacity_; }
    void setAlpha(double alpha) override;
    void animateAlpha(double target, double seconds, std::function<void()> completion) override;

    /// Null before the first tooltip.
    PopupFloatingWindow* window() const { return window_.get(); }
    PopupTooltipView* view() const { return view_; }

private:
    void ensureWindow();
    /// Ends a running fade where it stands and runs its completion.
    void finishAnimation();
    void showOpacity(double opacity);

    WindowLayer* layer_;
    std::function<bool()> reduceMotion_;
    std::unique_ptr<PopupFloatingWindow> window_;
    QPointer<PopupTooltipView> view_;
    std::unique_ptr<QVariantAnimation> animation_;
    std::function<void()> completion_;
    /// The model value (a fade's target from its start) and the opacity on screen now.
    double alpha_ = 1;
    double opacity_ = 1;
};

}  // namespace app
