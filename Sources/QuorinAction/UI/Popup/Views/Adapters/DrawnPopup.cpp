/*
 * Makes the popup's window and root view once, then builds a palette or a card for a showing when
 * the root view's factories ask for it. The window is handed to the controller, while this object
 * keeps guarded pointers to the widgets, which turn null when Qt destroys them. One look object is
 * shared by the bar, the sub-bar and the theme queries, and is refreshed at each bind.
 */
#include "QuorinAction/UI/Popup/Views/Adapters/DrawnPopup.hpp"

#include <QLineEdit>

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/CatalogueActionSource.hpp"
#include "QuorinAction/UI/Popup/Views/PopupInsetSurface.hpp"
#include "QuorinAction/UI/Popup/Views/PresenterTooltipTiming.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

void DrawnPopup::prepare() {
    // Both tests are needed: after takePanel() the panel pointer is null, and only the live root
    // view shows that the window exists.
    if (panel_ || root_) return;
    prepareLook();
    panel_ = std::make_unique<PopupPanelWindow>(layer_);
    auto* root = new PopupRootView(barEnvironment(), &settings_);
    attachBarHover(root->bar());
    root->setAIService(ai_);
    // This factory and the card's capture this object, so it must outlive the root view's use of
    // them.
    root->setSearchContentFactory(
        [this](PopupModeStore& store, const PopupShowing& showing) { return makePalette(store, showing); });
    root->setCardContentFactory(
        [this](PopupModeStore& store, const PopupShowing& showing) { return makeCard(store, showing); });
    panel_->setContentWidget(root);
    root_ = root;
    panel_->window().winId();  // the native window now, not at the first showing
}

std::unique_ptr<PopupPanelPort> DrawnPopup::takePanel() {
    prepare();
    // Ownership leaves here. A second call while the first window lives returns null, because
    // prepare() sees the root view and builds nothing.
    return std::move(panel_);
}

void DrawnPopup::bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) {
    if (look_) look_->refresh();  // the desktop's theme may have changed since the last showing
    if (root_) root_->bind(panel, store, showing);
}

std::optional<core::Size> DrawnPopup::fittingSize() const { return root_ ? root_->fittingSize() : std::nullopt; }

bool DrawnPopup::focusSearchField() { return root_ && root_->focusSearchField(); }

// False when no palette is alive, since the guarded pointer is null before the first palette and
// after its destruction.
bool DrawnPopup::runPaletteRow(int row) { return palette_ && palette_->runRow(row); }

PopupBarWidget::Environment DrawnPopup::barEnvironment() {
    // The sub-bar may ask for this before the panel is made, so the look is created here if need
    // be; otherwise the environment would carry a null one.
    prepareLook();
    auto& appearance = DesktopAppearance::shared();
    return {
        .presenter = &core::ActionCustomizationManager::shared(),
        .measurer = std::make_shared<QtTextMeasurer>(),
        .look = look_,
        .customIconsDirectory = core::SystemPaths::forCurrentUser().customIconsDirectory,
        .accent = [&appearance] { return appearance.controlAccent(); },
    };
}

bool DrawnPopup::focusCardField() {
    if (!card_) return false;
    auto& view = card_->card();
    // isVisibleTo asks whether the field would show if the card did, so a field hidden within the
    // card is passed over even when the card itself is not on screen yet.
    if (auto* field = view.followUpField(); field && field->isVisibleTo(&view)) {
        field->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The card still gets the keyboard for its keys, but the result is false because no text field
    // took it.
    view.setFocus(Qt::OtherFocusReason);
    return false;
}

QWidget* DrawnPopup::makeCard(PopupModeStore& store, const PopupShowing& showing) {
    const auto theme = PopupBarSettings::read(settings_);
    // Read once, so that the theme and the scheme passed to the card agree.
    const bool dark = isDark();
    ResultCardView::Services services{.appearance = DesktopAppearance::shared(),
                                      .presenter = PreviewPresenter::shared(),
                                      .measurer = QtTextMeasurer::shared(),
                                      .clock = core::Clock::system(),
                                      .reduceMotion = [this] { return reducesMotion(); }};
    auto* card = new ResultCardSurface(store, showing.callbacks,
                                       {PopupThemeModel::effectiveTheme(theme.theme, theme.themeColor, dark),
                                        PopupThemeModel::effectiveScheme(theme.themeColor, dark)},
                                       std::move(services));
    // Only a guarded pointer is kept for focusCardField(); the caller receives the widget itself.
    card_ = card;
    return card;
}

QWidget* DrawnPopup::makePalette(PopupModeStore& store, const PopupShowing& showing) {
    // The showing must bring callbacks, as they are dereferenced without a test.
    const auto& bar = *showing.callbacks;
    PopupSearchModel::Inputs inputs;
    // The list is returned by value and the loop keeps it alive after the temporary source has
    // gone, so its items can be moved out.
    for (auto& action : CatalogueActionSource().searchCatalog(showing.context)) {
        // The paste answer is read while the palette is built; a later change does not filter this
        // catalogue again.
        if (!PopupBarLayout::hiddenForPasteAvailability(*action, store.canPaste.get())) {
            inputs.catalog.push_back(std::move(action));
        }
    }
    inputs.context = showing.context;
    inputs.scope = store.scope.get();
    inputs.usageRecency = core::ActionUsageStore::shared().recency();
    inputs.aliases = core::ActionBindingStore::shared().aliases().get();
    inputs.aiEnabled = settings_.get(core::SettingKeys::isAIEnabled());
    PopupSearchCallbacks callbacks;
    callbacks.onResult = bar.onResult;
    callbacks.onExit = bar.onExitSearch;
    // Leaving a group's scope clears it before leaving the palette.
    callbacks.onExitScope = [&store, exit = bar.onExitSearch] {
        // The store is captured by reference and must outlive the palette's callbacks, whereas the
        // exit callback is a copy.
        store.scope.set(std::nullopt);
        if (exit) exit();
    };
    // The root view is captured as a guarded pointer, so a run asked for after its destruction
    // finds null instead of a dangling view.
    paletteAIRuns(callbacks, bar, [root = root_] { return root ? root->aiRun() : nullptr; }, showing.context.selection.text);
    callbacks.onActionPerformed = bar.onActionPerformed;
    callbacks.onWillPerformAction = bar.onWillPerformAction;
    callbacks.onRunLoadingAction = bar.onRunLoadingAction;
    callbacks.onClickIntent = bar.onClickIntent;
    callbacks.performAction = [run = bar.onRunAction](const core::ActionPtr& action, const core::ActionContext&,
                                                      PopupSearchCallbacks::ClickIntent intent) {
        // The context the palette passes is ignored; the controller's callback gets just the
        // action and the click intent.
        if (run) run(action, intent);
    };
    const auto theme = PopupBarSettings::read(settings_);
    const bool dark = isDark();
    PopupSearchPaletteView::Look look{
        .effectiveTheme = PopupThemeModel::effectiveTheme(theme.theme, theme.themeColor, dark),
        .dark = dark,
        .customIconsDirectory = core::SystemPaths::forCurrentUser().customIconsDirectory,
        .clock = core::Clock::system(),
        .reduceMotion = [this] { return reducesMotion(); },
    };
    auto* palette = new PopupSearchPaletteView(std::move(inputs), core::ActionCustomizationManager::shared(), store,
                                               prompts_, std::move(callbacks), &PaletteIndexCache::shared(),
                                               std::move(look));
    palette_ = palette;
    // The caller gets the surrounding surface, while palette_ points at the palette inside it,
    // which runPaletteRow() needs.
    return new PopupInsetSurface(palette);
}

void DrawnPopup::prepareLook() {
    // Made once and kept, so environments already handed out share the look that bind() refreshes.
    if (!look_) look_ = std::make_shared<DesktopPopupLook>(DesktopAppearance::shared());
}

void DrawnPopup::attachBarHover(PopupBarWidget& bar) {
    // The clock has to be set before the panel is made, because this runs only then; without one
    // the bar keeps the timing it has.
    if (tooltipClock_) bar.setTooltipTiming(std::make_shared<PresenterTooltipTiming>(tooltipClock_));
    // The feed is a member and can outlast the bar, so both callbacks test a guarded pointer
    // before touching it.
    barHover_ = HoverLocationFeed(
        hover_,
        [bar = QPointer<PopupBarWidget>(&bar)](std::optional<QPointF> location) {
            if (bar) bar->setPointerLocation(location);
        },
        [bar = QPointer<PopupBarWidget>(&bar)](bool uses) {
            if (bar) bar->setUsesGlobalMouseMonitoring(uses);
        });
}

}  // namespace app
