#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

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
    /// Runs `then` on a later turn once the icon has been drawn the first time: at once when it
    /// was, on the next turn when this process does not draw it (a tray that draws the icon
    /// itself, no tray, the icon hidden), after `firstPaintPatience` when the tray never embeds it.
    void whenIconDrawn(std::function<void()> then);
    static constexpr int firstPaintPatience = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    void apply(const StatusIconState& state);
    /// The glyph of a state, drawn on first use.
    const QIcon& glyph(bool active);
    void fill(QMenu* menu, const std::vector<MenuEntry>& entries);
    void watchFirstPaint();
    void iconWasDrawn();

    std::unique_ptr<StatusMenu> model_;
    std::filesystem::path customIconsDirectory_;
    MenuTracking& menus_;
    QIcon icon_;
    QIcon dimmedIcon_;
    QPointer<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> rootMenu_;
    core::Subscription iconSubscription_;
    /// The window the tray embeds, until its first paint.
    QPointer<QWidget> paintWatch_;
    bool iconDrawn_ = false;
    std::vector<std::function<void()>> afterDrawn_;
};

}  // namespace app
