#include "QuorinAction/Platform/Linux/DesktopPopup.hpp"

#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>

#include <unistd.h>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/ActionCatalogue.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/NotificationHub.hpp"
#include "QuorinAction/Platform/Linux/DesktopServices.hpp"
#include "QuorinAction/Platform/Linux/QtScreenSpace.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelController.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"
#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

namespace {

class QtPopupScreens final : public PopupScreens {
public:
    ScreenSpace screenSpace() const override { return currentScreenSpace(); }
};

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
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    void reactivate(const core::RunningApplication& application) override {
        if (desktop_) desktop_->activate(application);
    }

private:
    DesktopServices* desktop_;
};

class CatalogueActionSource final : public PopupActionSource {
public:
    core::ActionList resolveActions(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().resolveActions(context);
    }
    core::ActionList searchCatalog(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().searchCatalog(context);
    }
};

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
class DrawnPopup final : public PopupBarView {
public:
    DrawnPopup(core::SettingsStore& settings, WindowLayer* layer) : settings_(settings), layer_(layer) {}

    void prepare() {
        if (panel_ || root_) return;
        auto& appearance = DesktopAppearance::shared();
        look_ = std::make_shared<DesktopPopupLook>(appearance);
        PopupBarWidget::Environment environment{
            .presenter = &core::ActionCustomizationManager::shared(),
            .measurer = std::make_shared<QtTextMeasurer>(),
            .look = look_,
            .customIconsDirectory = core::SystemPaths::forCurrentUser().customIconsDirectory,
            .accent = [&appearance] { return appearance.controlAccent(); },
        };
        panel_ = std::make_unique<PopupPanelWindow>(layer_);
        auto* root = new PopupRootView(std::move(environment), &settings_);
        panel_->setContentWidget(root);
        root_ = root;
        panel_->window().winId();  // the native window now, not at the first showing
    }

    std::unique_ptr<PopupPanelPort> takePanel() {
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

private:
    core::SettingsStore& settings_;
    WindowLayer* layer_;
    std::unique_ptr<PopupPanelWindow> panel_;
    QPointer<PopupRootView> root_;
    std::shared_ptr<DesktopPopupLook> look_;
};

/// The toast's state without a window, until the toast is drawn: sizes from the text's width.
class UndrawnToastPanel final : public ToastPanelPort {
public:
    core::Size setContent(const ToastViewContent& content, OnHover, OnCancel, OnClick) override {
        const double width = textWidth(content.feedback.message, 11) + 48;
        return {std::max(width, content.reservedWidth.value_or(0)), 32};
    }
    void clearContent() override {}
    double textWidth(const std::string& text, double pixelSize) const override {
        QFont font;
        font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
        return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text));
    }
    void setFrame(const core::Rect&, double) override {}
    void setIgnoresMouseEvents(bool) override {}
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    bool isVisible() const override { return visible_; }

private:
    bool visible_ = false;
};

}  // namespace

std::shared_ptr<PopupWindowController> makeDesktopPopup(core::SettingsStore& settings,
                                                        std::shared_ptr<core::Clock> clock, DesktopServices* desktop,
                                                        std::shared_ptr<ActionResultHandler> resultHandler) {
    auto screens = std::make_shared<QtPopupScreens>();
    auto toast = std::make_shared<ToastPanelController>(ToastPanelController::Collaborators{
        .panel = std::make_shared<UndrawnToastPanel>(),
        .screens = screens,
        .settings = settings,
        .clock = clock,
        .pointerScreen =
            [](const ScreenSpace& space) {
                const auto pointer = QCursor::pos();
                return space.screenAtLogical({static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
            },
    });
    PopupRunCollaborators runs{
        .resultHandler = std::move(resultHandler),
        .activeApplication = [desktop]() -> std::optional<core::RunningApplication> {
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
    };
    auto drawn = std::make_shared<DrawnPopup>(settings, desktop ? &desktop->windowLayer() : nullptr);
    // On an idle turn: nothing of the panel delays the tray icon.
    core::MainQueue::post([weak = std::weak_ptr<DrawnPopup>(drawn)] {
        if (auto popup = weak.lock()) popup->prepare();
    });
    return std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
        .settings = settings,
        .clock = std::move(clock),
        .makePanel = [drawn] { return drawn->takePanel(); },
        .barView = drawn,
        .screens = screens,
        .focus = std::make_shared<DesktopPopupFocus>(desktop),
        .actions = std::make_shared<CatalogueActionSource>(),
        .paletteRows = std::make_shared<DesktopPaletteRows>(desktop),
        .toast = toast,
        .inlineResults = InlineResultEvaluator::shared(),
        .pasteProbe = desktop ? std::make_shared<DesktopPasteProbe>(*desktop) : nullptr,
        .prewarmPaletteIndex = [](const core::ActionList& catalogue) { PaletteIndexCache::prewarmIndex(catalogue); },
        .runs = std::move(runs),
    });
}

}  // namespace app
