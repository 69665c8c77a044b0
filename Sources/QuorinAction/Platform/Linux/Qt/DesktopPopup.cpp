/*
 * Builds the popup's controller and hands it the Qt windows, views and desktop services it works
 * with. Small adapter classes turn the desktop and the action catalogue into the ports the
 * controller calls. One DrawnPopup, shared by the controller, the toast, the tooltip and the
 * sub-bar, holds the look and makes the panel, palette and card on demand. The panel window passes
 * to the controller when it asks for it, while the DrawnPopup keeps only weak pointers to the
 * views. Without a DesktopServices, the parts that need one answer empty or are left out.
 */
#include "QuorinAction/Platform/Linux/Qt/DesktopPopup.hpp"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

#include <unistd.h>

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/ActionCatalogue.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarHoverState.hpp"
#include "QuorinAction/UI/Popup/Views/QtPopupInputFallback.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/Platform/Linux/Qt/DesktopServices.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtScreenSpace.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"
#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/PopupSearchPaletteView.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPromptSource.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupInsetSurface.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ToastView.hpp"
// The sub-bar and the tooltip
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelController.hpp"
#include "QuorinAction/UI/Popup/Views/HoverLocationFeed.hpp"
#include "QuorinAction/UI/Popup/Views/PresenterTooltipTiming.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipPanelWindow.hpp"
// The result card and AI runs
#include "QuorinAction/UI/Popup/Controllers/PopupAIRunToast.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupCardEffectDelivery.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupSchemeAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardSurface.hpp"

namespace app {

namespace {

// Holds no copy of the screen layout: each question reads it anew, so a change of screens needs no
// notice here.
class QtPopupScreens final : public PopupScreens {
public:
    ScreenSpace screenSpace() const override { return currentScreenSpace(); }
};

// Finds the application in front and brings one back to the front. The desktop may be null: then
// no application is in front and reactivating does nothing.
class DesktopPopupFocus final : public PopupFocus {
public:
    explicit DesktopPopupFocus(DesktopServices* desktop) : desktop_(desktop) {}
    std::optional<core::RunningApplication> frontmost() override {
        if (!desktop_) return std::nullopt;
        auto front = desktop_->frontmost().frontmost();
        if (front && front->processIdentifier == ::getpid()) return std::nullopt;  // never ours
        return front;
    }
    bool isOwnApplicationActive() const override {
        // Qt's own state rather than the desktop's front window, so this also works without a
        // DesktopServices.
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    void reactivate(const core::RunningApplication& application) override {
        if (desktop_) desktop_->activate(application);
    }

private:
    DesktopServices* desktop_;
};

// Forwards to the shared catalogue's coordinator. It has no state of its own, which is why
// makePalette can use a temporary one beside the one the controller holds.
class CatalogueActionSource final : public PopupActionSource {
public:
    core::ActionList resolveActions(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().resolveActions(context);
    }
    core::ActionList searchCatalog(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().searchCatalog(context);
    }
};

// Holds a reference where the other desktop adapters hold a pointer: makeDesktopPopup makes one
// only when there is a desktop and passes null in its place otherwise.
class DesktopPasteProbe final : public PopupPasteProbe {
public:
    explicit DesktopPasteProbe(DesktopServices& desktop) : desktop_(desktop) {}
    std::optional<PopupControlling::PasteProbe> prepare(const gleaner::RunningApplication& application,
                                                        const core::AppPolicyContext& policy) override {
        return desktop_.preparePasteProbe(application, policy);
    }

private:
    DesktopServices& desktop_;
};

class DesktopPaletteRows final : public PaletteRowSwitch {
public:
    explicit DesktopPaletteRows(DesktopServices* desktop) : desktop_(desktop) {}
    void setActive(bool active) override {
        if (desktop_) desktop_->setPaletteRowsActive(active);
    }

private:
    DesktopServices* desktop_;
};

/// The panel window and its root view, made on an idle turn after the launch (or at the first
/// showing, should one come first) and handed to the controller when it asks for its panel. The
/// root view belongs to the window; the controller's bar view reaches it through here.
class DrawnPopup final : public PopupBarView, public PaletteRowRunning {
public:
    DrawnPopup(core::SettingsStore& settings, WindowLayer* layer) : settings_(settings), layer_(layer) {}

    void prepare() {
        // Either member being set means the panel was made. After takePanel has moved the window
        // out, panel_ is null but root_ still points to the view inside the controller's window;
        // without the test of root_, the next call would build a second panel. Once that window
        // and its view are destroyed both are null, and a new panel can be made.
        if (panel_ || root_) return;
        prepareLook();
        panel_ = std::make_unique<PopupPanelWindow>(layer_);
        auto* root = new PopupRootView(barEnvironment(), &settings_);
        attachBarHover(root->bar());
        // Both factories capture a bare `this`, so this object must outlive the showings that call
        // them.
        root->setSearchContentFactory(
            [this](PopupModeStore& store, const PopupShowing& showing) { return makePalette(store, showing); });
        root->setCardContentFactory(
            [this](PopupModeStore& store, const PopupShowing& showing) { return makeCard(store, showing); });
        panel_->setContentWidget(root);
        root_ = root;
        panel_->window().winId();  // the native window now, not at the first showing
    }

    std::unique_ptr<PopupPanelPort> takePanel() {
        // Returns at once when the idle turn has already made the panel; a first showing that
        // comes sooner pays for it here. The window can be taken once: while its root view lives,
        // another call finds nothing to make and returns null.
        prepare();
        return std::move(panel_);
    }

    void bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) override {
        if (look_) look_->refresh();  // the desktop's theme may have changed since the last showing
        if (root_) root_->bind(panel, store, showing);
    }
    std::optional<core::Size> fittingSize() const override { return root_ ? root_->fittingSize() : std::nullopt; }
    bool focusSearchField() override { return root_ && root_->focusSearchField(); }

    PopupRootView* root() const { return root_; }

    // PaletteRowRunning
    bool runPaletteRow(int row) override { return palette_ && palette_->runRow(row); }
    /// The desktop's look as the bar reads it; light until the panel is made.
    bool isDark() const { return look_ && look_->isDark(); }
    std::shared_ptr<DesktopPopupLook> look() const { return look_; }

    // The bar's hover and tooltips on the running popup
    /// How the bar and the sub-bar draw: the desktop's look, icons and accent.
    PopupBarWidget::Environment barEnvironment() {
        // Needed here too, because the sub-bar's window asks for its environment through a lambda
        // of its own, independently of `prepare`. Whichever comes first makes the look, and the
        // other shares it.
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
    /// The clock of the bar's tooltip delays; set before the panel is made.
    void setTooltipClock(std::shared_ptr<core::Clock> clock) { tooltipClock_ = std::move(clock); }
    // False until the look is made, so views then animate as usual.
    bool reducesMotion() const { return look_ && look_->reduceMotion(); }
    /// Gives the keyboard to the card's follow-up field, else to the card for its keys; false
    /// when no field took it.
    bool focusCardField() {
        if (!card_) return false;
        auto& view = card_->card();
        // isVisibleTo asks whether the field would show once its card does. Plain isVisible would
        // be false while the window is still off screen, and the field would then miss the focus.
        if (auto* field = view.followUpField(); field && field->isVisibleTo(&view)) {
            field->setFocus(Qt::OtherFocusReason);
            return true;
        }
        view.setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    /// The card of a showing's content mode, in the look the bar has now.
    QWidget* makeCard(PopupModeStore& store, const PopupShowing& showing) {
        // Theme and darkness are read once and passed as values, so they are those of the moment
        // the card is made. Reduced motion goes in as a lambda and is asked afresh at each use.
        const auto theme = PopupBarSettings::read(settings_);
        const bool dark = isDark();
        ResultCardView::Services services;
        services.clock = core::Clock::system();
        services.reduceMotion = [this] { return reducesMotion(); };
        auto* card =
            new ResultCardSurface(store, showing.callbacks,
                                  {PopupThemeModel::effectiveTheme(theme.theme, theme.themeColor, dark),
                                   PopupThemeModel::effectiveScheme(theme.themeColor, dark)},
                                  std::move(services));
        // Kept weakly for focusCardField, which finds null and reports false once the card has
        // been deleted.
        card_ = card;
        return card;
    }

    /// The palette of a showing: the catalogue less what the paste answer hides, run through
    /// the controller's callbacks.
    QWidget* makePalette(PopupModeStore& store, const PopupShowing& showing) {
        const auto& bar = *showing.callbacks;
        PopupSearchModel::Inputs inputs;
        // The list comes back by value and lives as long as the loop, so its actions can be moved
        // out instead of copied.
        for (auto& action : CatalogueActionSource().searchCatalog(showing.context)) {
            // The paste answer is read once per action while the list is built; an action left out
            // here is not in the inputs at all, so a later change of the answer cannot bring it
            // back into them.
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
            // The store is captured by reference and must outlive the palette that keeps this
            // callback. The exit callback may be empty; the scope is cleared even then.
            store.scope.set(std::nullopt);
            if (exit) exit();
        };
        callbacks.onRunAIPrompt = bar.onRunAIPrompt;
        callbacks.onSaveAIPrompt = bar.onSaveAIPrompt;
        callbacks.onActionPerformed = bar.onActionPerformed;
        callbacks.onWillPerformAction = bar.onWillPerformAction;
        callbacks.onRunLoadingAction = bar.onRunLoadingAction;
        callbacks.onClickIntent = bar.onClickIntent;
        callbacks.onRunAI = bar.onRunAI;
        // The palette passes a context that is dropped here, since the controller's callback takes
        // only the action and the click intent. With no such callback, choosing a row does
        // nothing.
        callbacks.performAction = [run = bar.onRunAction](const core::ActionPtr& action, const core::ActionContext&,
                                                          PopupSearchCallbacks::ClickIntent intent) {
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
        // The caller receives the inset surface around the palette, not the palette itself, so
        // this weak pointer is how runPaletteRow reaches it. It turns null when the view is
        // deleted, and rows are then refused with false.
        palette_ = palette;
        return new PopupInsetSurface(palette);
    }

    // Held by reference, so the store must outlive this object and the root view, which is given
    // its address.
    core::SettingsStore& settings_;
    WindowLayer* layer_;
    // One source for the life of this object, handed to each palette that makePalette builds.
    PaletteAIPromptSource prompts_;
    QPointer<PopupSearchPaletteView> palette_;
    QPointer<ResultCardSurface> card_;
    // Owns the window only between `prepare` and takePanel; afterwards the controller does.
    std::unique_ptr<PopupPanelWindow> panel_;
    QPointer<PopupRootView> root_;
    std::shared_ptr<DesktopPopupLook> look_;

    // The bar's hover and tooltips on the running popup
    void prepareLook() {
        // Made once and then shared by pointer: the bar, the sub-bar and the toast hold this same
        // object, so the refresh in `bind` reaches them all.
        if (!look_) look_ = std::make_shared<DesktopPopupLook>(DesktopAppearance::shared());
    }
    /// The bar follows the pointer the input monitors publish, and shows its tooltips on the
    /// presenter's delays.
    void attachBarHover(PopupBarWidget& bar) {
        // Without a clock the bar keeps the timing it came with. makeDesktopPopup therefore sets
        // the clock before it posts the idle turn that makes the panel.
        if (tooltipClock_) bar.setTooltipTiming(std::make_shared<PresenterTooltipTiming>(tooltipClock_));
        // The feed lives in this object but the bar lives in the window, which may go first, so
        // both callbacks hold the bar weakly and do nothing once it is gone. Assigning a new feed
        // replaces that of an earlier panel.
        barHover_ = HoverLocationFeed(
            PopupHoverState::shared(),
            [bar = QPointer<PopupBarWidget>(&bar)](std::optional<QPointF> location) {
                if (bar) bar->setPointerLocation(location);
            },
            [bar = QPointer<PopupBarWidget>(&bar)](bool uses) {
                if (bar) bar->setUsesGlobalMouseMonitoring(uses);
            });
    }
    std::shared_ptr<core::Clock> tooltipClock_;
    HoverLocationFeed barHover_;
};

/// The toast's floating window and view, made at the first toast.
class DrawnToastPanel final : public ToastPanelPort {
public:
    DrawnToastPanel(core::SettingsStore& settings, std::shared_ptr<DrawnPopup> popup, WindowLayer* layer)
        : settings_(settings), popup_(std::move(popup)), layer_(layer) {}

    core::Size setContent(const ToastViewContent& content, OnHover onHover, OnCancel onCancel, OnClick onClick) override {
        auto& view = ensureView();
        // Read at each toast, so changed settings show at the next one without any observer.
        view.setAppearance(ToastView::Appearance::read(settings_));
        // A toast that cannot be cancelled gets an empty callback, whatever the caller passed in.
        view.setToast(content.feedback, content.cancellable ? std::move(onCancel) : ToastPanelPort::OnCancel{},
                      content.reservedWidth, std::move(onHover), std::move(onClick));
        // Asked last, after the appearance and the content are set, so that the caller gets the
        // size of the new toast and not of the one before.
        const auto surface = view.surfaceSize();
        return {surface.width(), surface.height()};
    }
    void clearContent() override {
        // Does not go through ensureView: when no toast has been shown there is nothing to clear,
        // and no window should be made for it.
        if (view_) view_->setToast(core::StatusFeedback{});
    }
    double textWidth(const std::string& text, double pixelSize) const override {
        // Uses a measurer of its own instead of the view, so text can be measured before the
        // window exists.
        return QtTextMeasurer().width(text, pixelSize, QFont::Normal);
    }
    void setFrame(const core::Rect& frame, double inset) override {
        ensureView().setInset(inset);
        window_->setFrame(frame);
        // The view's region is read back only after the inset and the frame are set, so that the
        // window's shape matches them.
        window_->setSurfaceShape(view_->surfaceRegion());
        // The clickable area is made from the frame's size and must be set again whenever the
        // frame changes.
        applyClickable();
    }
    void setIgnoresMouseEvents(bool ignores) override {
        // Remembered even when there is no window yet; the first setFrame then applies it.
        ignoresMouse_ = ignores;
        if (window_) applyClickable();
    }
    void orderFront() override {
        // Makes the window as well as the view, so window_ is set below even if no content came
        // first.
        ensureView();
        window_->orderFront();
    }
    void orderOut() override {
        if (window_) window_->orderOut();
    }
    bool isVisible() const override { return window_ && window_->isVisible(); }

private:
    ToastView& ensureView() {
        // Window and view are made together, so testing the window is enough. The popup is
        // prepared first because the toast's view takes its look, which would be null before that.
        if (!window_) {
            popup_->prepare();
            window_ = std::make_unique<PopupFloatingWindow>(QStringLiteral("Velloq Toast"), layer_);
            view_ = new ToastView(popup_->look(), [] { return DesktopAppearance::shared().controlAccent(); });
            window_->setContent(view_);
        }
        return *view_;
    }
    void applyClickable() {
        const auto frame = window_->frame();
        // While the mouse is ignored, the empty region leaves no part of the toast to take clicks.
        if (ignoresMouse_) {
            window_->setClickableRegion({});
        } else {
            // The region is relative to the window, not the screen: a frame of 200 by 40 at (500,
            // 300) gives a rectangle of 200 by 40 at (0, 0), which covers the whole toast.
            window_->setClickableRegion({core::Rect{{0, 0}, frame.size}});
        }
    }

    core::SettingsStore& settings_;
    std::shared_ptr<DrawnPopup> popup_;
    WindowLayer* layer_;
    std::unique_ptr<PopupFloatingWindow> window_;
    QPointer<ToastView> view_;
    // True from the start, so a toast takes no clicks until setIgnoresMouseEvents(false) is
    // called.
    bool ignoresMouse_ = true;
};

}  // namespace

// Wires the parts in order of need: the DrawnPopup first, then the toast, tooltip, sub-bar and
// monitors, and last the controller that takes them all. `desktop` may be null; otherwise it must
// outlive the controller, as must `settings`, because the adapters and lambdas keep them without
// owning them. The QGuiApplication must exist already, since the state signal at the end is
// connected to it.
std::shared_ptr<PopupWindowController> makeDesktopPopup(core::SettingsStore& settings,
                                                        std::shared_ptr<core::Clock> clock, DesktopServices* desktop,
                                                        std::shared_ptr<ActionResultHandler> resultHandler) {
    auto screens = std::make_shared<QtPopupScreens>();
    auto* layer = desktop ? &desktop->windowLayer() : nullptr;
    auto drawn = std::make_shared<DrawnPopup>(settings, layer);
    auto toast = std::make_shared<ToastPanelController>(ToastPanelController::Collaborators{
        .panel = std::make_shared<DrawnToastPanel>(settings, drawn, layer),
        .screens = screens,
        .settings = settings,
        .clock = clock,
        .pointerScreen =
            [](const ScreenSpace& space) {
                // QCursor gives Qt's logical coordinates, hence the lookup by logical point. The
                // whole numbers are widened because the screen space works in doubles.
                const auto pointer = QCursor::pos();
                return space.screenAtLogical({static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
            },
    });
    PopupRunCollaborators runs{
        .resultHandler = std::move(resultHandler),
        .activeApplication = [desktop]() -> std::optional<core::RunningApplication> {
            // Unlike DesktopPopupFocus, this does not leave out our own process, so a run may see
            // this application as the active one.
            return desktop ? desktop->frontmost().frontmost() : std::nullopt;
        },
        .activeWindow = desktop ? &desktop->workspace().activeWindow() : nullptr,
        .openConfiguration = [](const core::ConfigurationRequest& request) {
            NotificationHub::shared().openActionConfiguration.post(request);
        },
        .deliveryPreference = [](const std::string& id) -> std::optional<core::ResultDeliveryPreference> {
            const auto found = core::ActionCustomizationManager::shared().override(id);
            return found ? found->deliveryPreference : std::nullopt;
        },
        .displayIcon = [](const core::Action& action) {
            return action.displayIcon(core::ActionCustomizationManager::shared());
        },
        .usage = &core::ActionUsageStore::shared(),
    };
    // The group sub-bar and the tooltip, each in a floating window of its own.
    drawn->setTooltipClock(clock);
    // One way of reading the pointer, copied into the tooltip, the sub-bar and the controller, so
    // all three work in the same logical coordinates.
    const auto pointer = [] {
        const auto at = QCursor::pos();
        return core::Point{static_cast<double>(at.x()), static_cast<double>(at.y())};
    };
    // The lambdas given to the windows hold the DrawnPopup by shared pointer, so it lives as long
    // as any window that may still ask it for the look or for reduced motion.
    auto tooltip = std::make_shared<TooltipPanelController>(
        std::make_shared<TooltipPanelWindow>(layer, [drawn] { return drawn->reducesMotion(); }), screens, pointer);
    // Gets the same tooltip controller as the popup's controller does below, so the bar and the
    // sub-bar share a single tooltip. Its hover state is likewise the one the input monitors are
    // given.
    auto subBar = std::make_shared<SubBarPanelController>(SubBarPanelController::Collaborators{
        .panel = std::make_shared<SubBarPanelWindow>(SubBarPanelWindow::Environment{
            .view = [drawn] { return drawn->barEnvironment(); },
            .settings = settings,
            .screens = [] { return currentScreenSpace(); },
            .clock = clock,
            .layer = layer,
            .hover = &SubBarHoverState::shared(),
        }),
        .tooltip = tooltip,
        .clock = clock,
        .screens = screens,
        .pointerLocation = pointer,
        .hover = &SubBarHoverState::shared(),
    });
    // On an idle turn: nothing of the panel delays the tray icon.
    core::MainQueue::post([weak = std::weak_ptr<DrawnPopup>(drawn)] {
        // Held weakly, so the turn does nothing if the popup was dropped before it came. If a
        // showing was quicker and made the panel, `prepare` returns at once.
        if (auto popup = weak.lock()) popup->prepare();
    });
    // The showing's watch over input: the session's hub when there is one, else Qt's own
    // windows; the active window counts as ours when its process is this one.
    auto monitors = std::make_shared<PopupInputMonitors>(PopupInputMonitors::Collaborators{
        .hub = desktop ? &desktop->inputHub() : nullptr,
        .workspace = desktop ? &desktop->workspace() : nullptr,
        .screens = [] { return currentScreenSpace(); },
        .isOwnWindow = [desktop](WorkspaceWatcher::WindowId window) {
            // Without a desktop no window is called ours. Otherwise the front application must be
            // this process, and its window must match unless its id is 0, which matches whichever
            // window is asked about: asked for 42, a front window of 0 gives true and one of 7
            // gives false.
            if (!desktop) return false;
            const auto front = desktop->frontmost().frontmost();
            return front && front->processIdentifier == ::getpid() && (front->window == 0 || front->window == window);
        },
        .accessibilityGranted = nullptr,
        .fallback = std::make_shared<QtPopupInputFallback>(),
        .popupHover = &PopupHoverState::shared(),
        .subBarHover = &SubBarHoverState::shared(),
        .menus = &MenuTracking::shared(),
    });
    // The card's buttons go through the controller's result delivery, made with it.
    auto made = std::make_shared<std::weak_ptr<PopupWindowController>>();
    // The delivery is an argument to the making of the very controller it has to find, so it looks
    // through a shared slot that is filled once the controller exists. The slot holds a weak
    // pointer; a strong one would make the controller own itself through its card delivery and
    // never be freed. Before the slot is filled, and after the controller is gone, the lookup
    // gives null.
    auto cardDelivery = std::make_shared<PopupCardEffectDelivery>([made]() -> PopupResultDelivery* {
        // The lock lasts only for this call, so the plain pointer returned is good only while
        // something else keeps the controller alive.
        const auto controller = made->lock();
        return controller ? &controller->delivery() : nullptr;
    });
    // The clock, sub-bar, tooltip, monitors and run collaborators are moved in and must not be
    // used after this. The toast controller is copied instead, because the AI toast needs it too.
    // The DrawnPopup serves both as bar view and as palette row runner, so a row is run in the
    // palette that the bar view made.
    auto controller = std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
        .settings = settings,
        .clock = std::move(clock),
        .makePanel = [drawn] { return drawn->takePanel(); },
        .barView = drawn,
        .screens = screens,
        .focus = std::make_shared<DesktopPopupFocus>(desktop),
        .actions = std::make_shared<CatalogueActionSource>(),
        .paletteRows = std::make_shared<DesktopPaletteRows>(desktop),
        .toast = toast,
        .subBar = std::move(subBar),
        .tooltip = std::move(tooltip),
        .monitors = std::move(monitors),
        .inlineResults = InlineResultEvaluator::shared(),
        .pasteProbe = desktop ? std::make_shared<DesktopPasteProbe>(*desktop) : nullptr,
        .paletteRowRunner = drawn,
        .prewarmPaletteIndex = [](const core::ActionList& catalogue) { PaletteIndexCache::prewarmIndex(catalogue); },
        .hoverState = &PopupHoverState::shared(),
        .systemIsDark = [drawn] { return drawn->isDark(); },
        // The card's surfaces read the scheme when they are made: the panel has none of its own.
        .aiToast = std::make_shared<PopupAIRunToast>(toast),
        .cardDelivery = cardDelivery,
        .appearance = std::make_shared<PopupSchemeAppearance>([drawn] { return drawn->isDark(); }, nullptr),
        .pointerLocation = pointer,
        .focusCardField = [drawn] { return drawn->focusCardField(); },
        .recordUsage = [](const std::string& actionID) { core::ActionUsageStore::shared().record(actionID); },
        .runs = std::move(runs),
    });
    *made = controller;
    // Another application taking the keyboard from this one ends the showing.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                     [weak = std::weak_ptr<PopupWindowController>(controller)](Qt::ApplicationState state) {
                         // Every state but active counts as leaving: inactive, hidden and
                         // suspended alike.
                         if (state == Qt::ApplicationActive) return;
                         // The connection lasts as long as the application object, not the
                         // controller. The weak pointer lets the controller be freed and turns
                         // later state changes into nothing.
                         if (auto popup = weak.lock()) popup->appDidDeactivate();
                     });
    return controller;
}

}  // namespace app
