#include "QuorinAction/UI/StatusBarController.hpp"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <utility>

#include "Core/Log.hpp"
#include "QuorinAction/UI/Icons/ActionIconImageHelper.hpp"
#include "QuorinAction/UI/Icons/LocalIconCache.hpp"
#include "QuorinAction/UI/StatusGlyphEngine.hpp"

namespace app {

namespace {
// A template image takes the colour of the menu's text, as the symbols of the rest of the
// desktop do.
QIcon menuIcon(const ActionIconImageHelper::MenuImage& menuImage, const QPalette& palette) {
    if (!menuImage.isTemplate) return QIcon(QPixmap::fromImage(menuImage.image));
    QImage tinted = menuImage.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), palette.color(QPalette::WindowText));
    painter.end();
    return QIcon(QPixmap::fromImage(tinted));
}
}  // namespace

StatusBarController::StatusBarController(std::unique_ptr<StatusMenu> menu, std::filesystem::path customIconsDirectory,
                                         MenuTracking& menus, QObject* parent)
    : QObject(parent), model_(std::move(menu)), customIconsDirectory_(std::move(customIconsDirectory)), menus_(menus) {
    iconSubscription_ = model_->iconChanged().subscribe([this](const StatusIconState& state) { apply(state); });
    apply(model_->iconState());
    watchFirstPaint();
    // The icon is drawn first: the other glyph and the system bus (a connection made and a name
    // looked up, both waited for) are not worth delaying it. A wake-up before this listens is
    // caught up once it does.
    whenIconDrawn([this] {
        glyph(true);
        glyph(false);
        QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                             SLOT(prepareForSleep(bool)));
        model_->systemDidWake();
    });
}

void StatusBarController::watchFirstPaint() {
    // An XEmbed tray embeds a window of this process, which paints the icon; Qt names its class.
    if (isIconShown()) {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QSystemTrayIconSys")) paintWatch_ = window;
        }
    }
    if (!paintWatch_) {
        QTimer::singleShot(0, this, [this] { iconWasDrawn(); });
        return;
    }
    paintWatch_->installEventFilter(this);
    QTimer::singleShot(firstPaintPatience, this, [this] { iconWasDrawn(); });
}

bool StatusBarController::eventFilter(QObject* watched, QEvent* event) {
    // Queued: the paint this event starts is on screen by the time it runs.
    if (watched == paintWatch_ && event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { iconWasDrawn(); });
    return QObject::eventFilter(watched, event);
}

void StatusBarController::iconWasDrawn() {
    if (iconDrawn_) return;
    iconDrawn_ = true;
    if (paintWatch_) paintWatch_->removeEventFilter(this);
    paintWatch_.clear();
    for (auto& then : std::exchange(afterDrawn_, {})) then();
}

void StatusBarController::whenIconDrawn(std::function<void()> then) {
    if (iconDrawn_) {
        QTimer::singleShot(0, this, std::move(then));
    } else {
        afterDrawn_.push_back(std::move(then));
    }
}

const QIcon& StatusBarController::glyph(bool active) {
    auto& icon = active ? icon_ : dimmedIcon_;
    // In the panel's text colour. Both variants are prepared once, so switching states never
    // repaints the glyph.
    if (icon.isNull()) {
        icon = StatusGlyphEngine::icon(QGuiApplication::palette().color(QPalette::WindowText),
                                       active ? 1.0 : StatusMenu::dimmedAlpha);
    }
    return icon;
}

StatusBarController::~StatusBarController() {
    iconSubscription_.cancel();
    delete tray_;
}

void StatusBarController::prepareForSleep(bool sleeping) {
    if (!sleeping) model_->systemDidWake();
}

void StatusBarController::apply(const StatusIconState& state) {
    if (!state.isVisible) {
        // Switching the icon off drops the item and its menus; switching it on builds them anew.
        delete tray_;
        rootMenu_.reset();
        return;
    }
    if (!tray_) {
        rootMenu_ = std::make_unique<QMenu>();
        auto* menu = rootMenu_.get();
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            const auto entries = model_->rootMenu();
            fill(menu, entries);
            // Which application the per-application pause would name, for support logs.
            std::string target = "no application";
            for (const auto& entry : entries) {
                if (entry.command == MenuEntry::Command::toggleAppPause && entry.isVisible) target = entry.title;
            }
            core::Log::shell().info("Tray menu opened ({})", core::pub(target));
        });
        // While the menu is open a click in it is no click elsewhere for the popup.
        connect(menu, &QMenu::aboutToShow, this, [this] { menus_.didBegin(); });
        connect(menu, &QMenu::aboutToHide, this, [this] { menus_.didEnd(); });
        tray_ = new QSystemTrayIcon(this);
        tray_->setContextMenu(menu);
        // Most trays open the menu on a right click only; a left click opens it too.
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && rootMenu_) rootMenu_->popup(QCursor::pos());
        });
    }
    tray_->setIcon(glyph(state.isActive));
    tray_->setToolTip(QString::fromStdString(state.accessibilityLabel + " — " + state.accessibilityValue));
    if (!tray_->isVisible()) {
        tray_->show();
        // Asking whether a tray is there looks for its window: after the first paint.
        whenIconDrawn([] {
            core::Log::shell().notice("Tray icon shown (tray available: {})",
                                      core::pub(std::string(QSystemTrayIcon::isSystemTrayAvailable() ? "yes" : "no")));
        });
    }
}

void StatusBarController::fill(QMenu* menu, const std::vector<MenuEntry>& entries) {
    // Submenus are children of their menu and outlive clear().
    for (auto* child : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
    menu->clear();
    for (const auto& entry : entries) {
        if (entry.isSeparator) {
            menu->addSeparator();
            continue;
        }
        if (!entry.isVisible) continue;
        if (entry.isActionsSubmenu || !entry.submenu.empty()) {
            auto* sub = menu->addMenu(QString::fromStdString(entry.title));
            if (entry.isActionsSubmenu) {
                connect(sub, &QMenu::aboutToShow, this, [this, sub] { fill(sub, model_->actionsMenu()); });
            } else {
                fill(sub, entry.submenu);
            }
            continue;
        }
        auto* action = menu->addAction(QString::fromStdString(entry.title));
        // A switch shows the menu's own check mark: with an icon most styles only frame it.
        if (entry.icon && !entry.isCheckable) {
            const ActionIconImageHelper icons(customIconsDirectory_, LocalIconCache::shared());
            if (const auto image = icons.menuImage(*entry.icon)) action->setIcon(menuIcon(*image, menu->palette()));
        }
        action->setEnabled(entry.isEnabled);
        action->setCheckable(entry.isCheckable);
        action->setChecked(entry.isChecked);
        if (!entry.identifier.empty()) action->setObjectName(QString::fromStdString(entry.identifier));
        if (entry.command == MenuEntry::Command::settings) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        if (entry.command == MenuEntry::Command::quit) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The entry is copied: the menu may be rebuilt before the click is handled.
        connect(action, &QAction::triggered, this, [this, entry] { model_->perform(entry); });
    }
}

std::optional<QRect> StatusBarController::statusItemButtonFrame() const {
    if (!tray_ || !tray_->isVisible()) return std::nullopt;
    const auto frame = tray_->geometry();
    if (frame.isEmpty()) return std::nullopt;
    return frame;
}

}  // namespace app
