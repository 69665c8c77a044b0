#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelPort.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"
#include "QuorinAction/UI/Popup/Views/HoverLocationFeed.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"

namespace app {

class WindowLayer;

/// The group sub-bar on screen: a floating window hosting the sub-bar's content view. Only the
/// bar inside the 28-pixel margin takes the pointer (the window's input shape follows every
/// resize), and without a compositor the window is shaped to the visible bar. The window and
/// view are made at the first opening. Main thread.
class SubBarPanelWindow final : public SubBarPanelPort {
public:
    struct Environment {
        /// The bar's drawing environment, asked for at the first opening.
        std::function<PopupBarWidget::Environment()> view;
        const core::SettingsStore& settings;
        /// The screens now, for the frame rule's work area.
        std::function<ScreenSpace()> screens;
        /// The tooltips' timing; null: they show and hide at once.
        std::shared_ptr<core::Clock> clock = nullptr;
        WindowLayer* layer = nullptr;
        /// Where the input monitors publish the pointer over the sub-bar; null: the view
        /// follows its own pointer events.
        const PopupHoverState* hover = nullptr;
    };

    explicit SubBarPanelWindow(Environment environment);
    ~SubBarPanelWindow() override;
    SubBarPanelWindow(const SubBarPanelWindow&) = delete;
    SubBarPanelWindow& operator=(const SubBarPanelWindow&) = delete;

    void present(Content content) override;
    void removeContent() override;
    core::Size fittingSize() const override;
    core::Rect frame() const override;
    void setFrame(const core::Rect& frame) override;
    bool isVisible() const override;
    void orderFrontWithoutActivation() override;
    void orderOut() override;
    void setHorizontalAnchor(PopupHorizontalAnchor anchor) override { anchor_ = anchor; }

    /// Null before the first opening.
    PopupFloatingWindow* window() const { return window_.get(); }
    SubBarContentView* view() const { return view_; }

private:
    void ensureWindow();
    void applyShapes();

    Environment env_;
    std::unique_ptr<PopupFloatingWindow> window_;
    QPointer<SubBarContentView> view_;
    HoverLocationFeed hover_;
    PopupHorizontalAnchor anchor_ = PopupHorizontalAnchor::none;
};

}  // namespace app
