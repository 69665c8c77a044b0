#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <filesystem>
#include <memory>

#include "QuorinAction/UI/Controllers/StatusMenu.hpp"
#include "QuorinAction/UI/Popup/Controllers/MenuTracking.hpp"

namespace app {

/// The tray icon and its menu, drawn from `StatusMenu`: the menus are rebuilt each time they
/// open, the icon switches between two prepared images (full and dimmed) and hides with the
/// "showMenuBarIcon" setting. Follows logind's wake-up so an ended pause never leaves the icon
/// dim. Action rows show their icons; "custom:" icons are read from `customIconsDirectory`.
/// Main thread only.
class StatusBarController final : public QObject {
    Q_OBJECT

public:
    /// `menus` hears the menu open and close; borrowed, it outlives the controller.
    StatusBarController(std::unique_ptr<StatusMenu> menu, std::filesystem::path customIconsDirectory,
                        MenuTracking& menus, QObject* parent = nullptr);
    ~StatusBarController() override;

    StatusMenu& model() { return *model_; }
    /// The icon's area on screen, when the tray shows it.
    std::optional<QRect> statusItemButtonFrame() const;
    bool isIconShown() const { return tray_ && tray_->isVisible(); }

private slots:
    void prepareForSleep(bool sleeping);

private:
    void apply(const StatusIconState& state);
    /// The glyph of a state, drawn on first use.
    const QIcon& glyph(bool active);
    void fill(QMenu* menu, const std::vector<MenuEntry>& entries);

    std::unique_ptr<StatusMenu> model_;
    std::filesystem::path customIconsDirectory_;
    MenuTracking& menus_;
    QIcon icon_;
    QIcon dimmedIcon_;
    QPointer<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> rootMenu_;
    core::Subscription iconSubscription_;
};

}  // namespace app
