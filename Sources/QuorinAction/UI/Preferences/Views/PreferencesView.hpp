#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

class DesktopAppearance;
class NavigationStackView;
class NotificationHub;
class PreferencesRoot;
class SettingsDetailTopBar;
class SettingsNoticeBanner;
class SettingsRouter;
class SettingsSidebar;
struct PreferencesToolbarModel;

/// The Settings window's one root view: the sidebar (216 wide) beside the detail column, a
/// rounded card holding the top bar over the page stack of the router's path, with the
/// router's notice floating over the pages. Never smaller than 760 × 560. Main thread; the
/// router, the toolbar model and the root outlive it.
class PreferencesView final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        SettingsRouter& router;
        PreferencesToolbarModel& toolbar;
        PreferencesRoot& root;
        NotificationHub& hub;
        DesktopAppearance& appearance;
        std::filesystem::path customIconsDirectory;
        std::function<QWidget*(const SettingsPage&)> buildPage;
    };

    explicit PreferencesView(Parts parts, QWidget* parent = nullptr);
    ~PreferencesView() override;

    SettingsSidebar& sidebar() const { return *sidebar_; }
    SettingsDetailTopBar& topBar() const { return *topBar_; }
    NavigationStackView& navigationStack() const { return *stack_; }
    /// The notice on show, if any.
    SettingsNoticeBanner* noticeBanner() const { return banner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DetailCard;

    void showNotice();
    void placeBanner();

    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    SettingsSidebar* sidebar_;
    SettingsDetailTopBar* topBar_;
    QWidget* pages_;
    NavigationStackView* stack_;
    QPointer<SettingsNoticeBanner> banner_;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
