#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Controllers/PaletteRowRunning.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPromptSource.hpp"
#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"
#include "QuorinAction/UI/Popup/Views/HoverLocationFeed.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/PopupSearchPaletteView.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardSurface.hpp"

namespace app {

/// The panel window and its root view, made on an idle turn after the launch (or at the first
/// showing, should one come first) and handed to the controller when it asks for its panel. The
/// root view belongs to the window; the controller's bar view reaches it through here.
class DrawnPopup final : public PopupBarView, public PaletteRowRunning {
public:
    /// `hover` is the pointer over the bar, which the bar follows; borrowed.
    /// `ai` serves the view's own AI runs, for showings whose callbacks bring none.
    DrawnPopup(core::SettingsStore& settings, AIServiceManager& ai, WindowLayer* layer, PopupHoverState& hover)
        : settings_(settings), ai_(ai), layer_(layer), hover_(hover) {}

    void prepare();
    std::unique_ptr<PopupPanelPort> takePanel();

    void bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) override;
    std::optional<core::Size> fittingSize() const override;
    bool focusSearchField() override;

    PopupRootView* root() const { return root_; }

    // PaletteRowRunning
    bool runPaletteRow(int row) override;
    /// The desktop's look as the bar reads it; light until the panel is made.
    bool isDark() const { return look_ && look_->isDark(); }
    std::shared_ptr<DesktopPopupLook> look() const { return look_; }

    // The bar's hover and tooltips on the running popup
    /// How the bar and the sub-bar draw: the desktop's look, icons and accent.
    PopupBarWidget::Environment barEnvironment();
    /// The clock of the bar's tooltip delays; set before the panel is made.
    void setTooltipClock(std::shared_ptr<core::Clock> clock) { tooltipClock_ = std::move(clock); }
    bool reducesMotion() const { return look_ && look_->reduceMotion(); }
    /// Gives the keyboard to the card's follow-up field, else to the card for its keys; false
    /// when no field took it.
    bool focusCardField();

private:
    /// The card of a showing's content mode, in the look the bar has now.
    QWidget* makeCard(PopupModeStore& store, const PopupShowing& showing);
    /// The palette of a showing: the catalogue less what the paste answer hides, run through
    /// the controller's callbacks.
    QWidget* makePalette(PopupModeStore& store, const PopupShowing& showing);
    void prepareLook();
    /// The bar follows the pointer the input monitors publish, and shows its tooltips on the
    /// presenter's delays.
    void attachBarHover(PopupBarWidget& bar);

    core::SettingsStore& settings_;
    AIServiceManager& ai_;
    WindowLayer* layer_;
    PopupHoverState& hover_;
    PaletteAIPromptSource prompts_;
    QPointer<PopupSearchPaletteView> palette_;
    QPointer<ResultCardSurface> card_;
    std::unique_ptr<PopupPanelWindow> panel_;
    QPointer<PopupRootView> root_;
    std::shared_ptr<DesktopPopupLook> look_;
    std::shared_ptr<core::Clock> tooltipClock_;
    HoverLocationFeed barHover_;
};

}  // namespace app
