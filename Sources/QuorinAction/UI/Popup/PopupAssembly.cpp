/*
 * Wires the popup together in one call and returns its controller. The drawn popup is made early
 * because the toast, tooltip, sub-bar and controller all draw on it, and one screens object, one
 * clock and one pointer reader are shared among them. Without desktop services, the parts that
 * depend on them get null pointers or callbacks that answer none or false. The hover states and
 * menu tracking stay members of the assembly and are lent out by address, so the assembly must
 * outlive what it makes.
 */
#include "QuorinAction/UI/Popup/PopupAssembly.hpp"

#include <QCursor>
#include <QGuiApplication>

#include <unistd.h>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/Platform/DesktopServices.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupAIRunToast.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupCardEffectDelivery.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupSchemeAppearance.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelController.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/CatalogueActionSource.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DesktopPaletteRows.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DesktopPasteProbe.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DesktopPopupFocus.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DrawnPopup.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/DrawnToastPanel.hpp"
#include "QuorinAction/UI/Popup/Views/Adapters/QtPopupScreens.hpp"
#include "QuorinAction/UI/Popup/Views/QtPopupInputFallback.hpp"
#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipPanelWindow.hpp"

namespace app {

// The session and the result handler come by value and are emptied by moves along the way. The
// clock is copied into the toast, tooltip timing, sub-bar and its window first, and moved only
// into the controller at the end; a new user of the clock must come before that move.
std::shared_ptr<PopupWindowController> PopupAssembly::make(core::SettingsStore& settings, AIServiceManager& ai,
                                                           std::shared_ptr<core::Clock> clock, Session session,
                                                           std::shared_ptr<ActionResultHandler> resultHandler) {
    // A borrowed pointer that several callbacks below capture as it is, so the desktop services
    // must stay alive as long as those callbacks can run.
    auto* desktop = session.desktop;
    auto screens = std::make_shared<QtPopupScreens>();
    auto* layer = desktop ? &desktop->windowLayer() : nullptr;
    // Takes the bar's hover state by reference. The input monitors and the controller get the
    // address of the same object, which is how pointer news reaches the bar.
    auto drawn = std::make_shared<DrawnPopup>(settings, ai, layer, barHover_);
    auto toast = std::make_shared<ToastPanelController>(ToastPanelController::Collaborators{
        .panel = std::make_shared<DrawnToastPanel>(settings, drawn, layer),
        .screens = screens,
        .settings = settings,
        .clock = clock,
        .pointerScreen =
            [](const ScreenSpace& space) {
                // The cursor is read at each call, so the screen is the one under the pointer at
                // that moment, not at assembly.
                const auto pointer = QCursor::pos();
                return space.screenAtLogical({static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
            },
    });
    PopupRunCollaborators runs{
        .resultHandler = std::move(resultHandler),
        .activeApplication = [desktop]() -> std::optional<core::RunningApplication> {
            // None stands both for a session without desktop services and for a desktop that
            // reports no front application.
            return desktop ? desktop->frontmost().frontmost() : std::nullopt;
        },
        .activeWindow = desktop ? &desktop->workspace().activeWindow() : nullptr,
        .openConfiguration = [](const core::ConfigurationRequest& request) {
            NotificationHub::shared().openActionConfiguration.post(request);
        },
        .deliveryPreference = [](const std::string& id) -> std::optional<core::ResultDeliveryPreference> {
            const auto found = core::ActionCustomizationManager::shared().override(id);
            // The answer is none in two cases: the action has no override, or its override leaves
            // the delivery preference unset.
            return found ? found->deliveryPreference : std::nullopt;
        },
        .displayIcon = [](const core::Action& action) {
            return action.displayIcon(core::ActionCustomizationManager::shared());
        },
        .usage = &core::ActionUsageStore::shared(),
    };
    // The group sub-bar and the tooltip, each in a floating window of its own.
    drawn->setTooltipClock(clock);
    // The tooltip, the sub-bar and the controller each get a copy of this reader, so they work
    // from the same cursor coordinates.
    const auto pointer = [] {
        const auto at = QCursor::pos();
        return core::Point{static_cast<double>(at.x()), static_cast<double>(at.y())};
    };
    // The motion setting is asked through the drawn popup when needed, so a refreshed look counts
    // without rebuilding the tooltip window. The callback holds the drawn popup strongly and so
    // keeps it alive.
    auto tooltip = std::make_shared<TooltipPanelController>(
        std::make_shared<TooltipPanelWindow>(layer, [drawn] { return drawn->reducesMotion(); }), screens, pointer);
    // The same sub-bar hover state goes to the window, to this controller and to the input
    // monitors. The tooltip is copied here because the popup controller takes it over later.
    auto subBar = std::make_shared<SubBarPanelController>(SubBarPanelController::Collaborators{
        .panel = std::make_shared<SubBarPanelWindow>(SubBarPanelWindow::Environment{
            .view = [drawn] { return drawn->barEnvironment(); },
            .settings = settings,
            .screens = [] { return currentScreenSpace(); },
            .clock = clock,
            .layer = layer,
            .hover = &subBarHover_,
        }),
        .tooltip = tooltip,
        .clock = clock,
        .screens = screens,
        .pointerLocation = pointer,
        .hover = &subBarHover_,
    });
    // On an idle turn: nothing of the panel delays the tray icon.
    core::MainQueue::post([weak = std::weak_ptr<DrawnPopup>(drawn)] {
        // The weak pointer lets the queued turn do nothing if the popup has gone by then. If a
        // showing came first, prepare() finds the panel already made and returns at once.
        if (auto popup = weak.lock()) popup->prepare();
    });
    // The showing's watch over input: the session's hub when there is one, else Qt's own
    // windows; the active window counts as ours when its process is this one.
    auto monitors = std::make_shared<PopupInputMonitors>(PopupInputMonitors::Collaborators{
        .hub = desktop ? &desktop->inputHub() : nullptr,
        .workspace = desktop ? &desktop->workspace() : nullptr,
        .screens = [] { return currentScreenSpace(); },
        .isOwnWindow = [desktop](WorkspaceWatcher::WindowId window) {
            if (!desktop) return false;
            const auto front = desktop->frontmost().frontmost();
            // A front window of 0 is taken as unknown and matches whatever window is asked about.
            // With this process in front and its window 7, only 7 counts as ours; with its window
            // 0, 42 counts too.
            return front && front->processIdentifier == ::getpid() && (front->window == 0 || front->window == window);
        },
        .accessibilityGranted = nullptr,
        .fallback = std::make_shared<QtPopupInputFallback>(),
        .popupHover = &barHover_,
        .subBarHover = &subBarHover_,
        .menus = &menus_,
    });
    // The card's buttons go through the controller's result delivery, made with it.
    auto made = std::make_shared<std::weak_ptr<PopupWindowController>>();
    // The delivery is needed to construct the controller, yet has to reach that controller. It
    // therefore looks through a shared slot that is filled just after construction, and yields
    // null until then. The slot holds a weak pointer, since a strong one would make the controller
    // keep itself alive through its own collaborator.
    auto cardDelivery = std::make_shared<PopupCardEffectDelivery>([made]() -> PopupResultDelivery* {
        const auto controller = made->lock();
        return controller ? &controller->delivery() : nullptr;
    });
    // The drawn popup plays three parts here: it supplies the panel, serves as the bar view and
    // runs palette rows. The toast is copied rather than moved because the AI run toast below
    // wraps the same object. The paste probe is made only when the session has a callable for it,
    // which is tested before the callable is moved away.
    auto controller = std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
        .settings = settings,
        .ai = ai,
        .clock = std::move(clock),
        .makePanel = [drawn] { return drawn->takePanel(); },
        .barView = drawn,
        .screens = screens,
        .focus = std::make_shared<DesktopPopupFocus>(
            desktop ? &desktop->frontmost() : nullptr,
            [desktop](const core::RunningApplication& application) { return desktop && desktop->activate(application); }),
        .actions = std::make_shared<CatalogueActionSource>(),
        .paletteRows = std::make_shared<DesktopPaletteRows>(std::move(session.setPaletteRowsActive)),
        .toast = toast,
        .subBar = std::move(subBar),
        .tooltip = std::move(tooltip),
        .monitors = std::move(monitors),
        .inlineResults = InlineResultEvaluator::shared(),
        .pasteProbe = session.preparePasteProbe
                          ? std::make_shared<DesktopPasteProbe>(std::move(session.preparePasteProbe))
                          : nullptr,
        .paletteRowRunner = drawn,
        .prewarmPaletteIndex = [](const core::ActionList& catalogue) { PaletteIndexCache::prewarmIndex(catalogue); },
        .hoverState = &barHover_,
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
                         // Every state other than active goes on to the controller, so hidden and
                         // suspended count as well as inactive.
                         if (state == Qt::ApplicationActive) return;
                         // The connection is tied to qApp and can outlast the controller. A strong
                         // capture would hold the controller until the application object goes.
                         if (auto popup = weak.lock()) popup->pointer().appDidDeactivate();
                     });
    return controller;
}

}  // namespace app
