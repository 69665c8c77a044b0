#pragma once

#include <QTimer>

#include <filesystem>
#include <memory>
#include <QWidget>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesToolbarModel.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

class NavigationStackView;
class PreferencesRoot;
class PreferencesRootPort;
class PreferencesView;
class SettingsWindowController;

/// The one Settings window: an ordinary decorated top-level window (the window manager draws
/// its title bar, titled after the current top-level page) holding the root view, with the
/// toolbar model and the root it shares with the pages. 860 x 640 at first, never smaller than 760 x 560;
/// its frame is saved under "VelloqSettingsWindow" in the settings store whenever it settles
/// and on closing, and a new window takes the saved size, centred. Closing only hides it and
/// tells the controller. Ctrl+[ and Ctrl+], the desktop's Back and Forward keys and the
/// mouse's back and forward buttons move through the router's history. Main thread; the
/// controller and the store outlive it.
class PreferencesWindow final : public QWidget, public SettingsWindowPort {
    Q_OBJECT

public:
    /// `bringToFront` asks the window system to bring the shown window to the user (the current
    /// workspace, activated); none leaves it to Qt's raise and activation.
    struct Root {
        NotificationHub& hub;
        PreferencesRootPort& port;
        std::filesystem::path customIconsDirectory;
    };
    using PageBuilder = std::function<QWidget*(const SettingsPage&, PreferencesRoot&)>;

    PreferencesWindow(SettingsWindowController& controller, core::SettingsStore& settings, Root root, PageBuilder buildPage,
                      std::function<void(QWidget&)> bringToFront = {}, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    NavigationStackView& navigationStack() const;
    PreferencesView& view() const { return *view_; }
    PreferencesRoot& root() const { return *root_; }
    PreferencesToolbarModel& toolbar() { return toolbar_; }

    bool isVisible() const override { return QWidget::isVisible(); }
    bool isMinimized() const override { return QWidget::isMinimized(); }
    core::Rect frame() const override;
    std::optional<core::Rect> screenVisibleArea() const override;
    void setFrame(const core::Rect& frame) override;
    void restoreFromMinimized() override;
    void showInFront() override;

    /// The saved frame as the store keeps it ("x y width height"), none when nothing valid is
    /// stored.
    static std::optional<QRect> savedFrame(const core::SettingsStore& settings);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();
    void updateTitle();

    SettingsWindowController& controller_;
    core::SettingsStore& settings_;
    PreferencesToolbarModel toolbar_;
    std::unique_ptr<PreferencesRoot> root_;
    PreferencesView* view_;
    std::function<void(QWidget&)> bringToFront_;
    QTimer saveTimer_;
    core::Subscription pathSubscription_;
};

}  // namespace app
