#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>

#include "QuorinAction/Apps/InstalledAppsScanner.hpp"

class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabBar;

namespace app {

class DesktopAppearance;
class QuorinButton;
class SettingsRouter;
struct PackagesAndRulesServices;

/// "Add Application": picks an installed or running application, or takes a typed identifier
/// or pattern, adds a rule without overrides for it and goes back. An application that already
/// has a rule keeps it as it is.
class AddApplicationPage final : public QWidget {
    Q_OBJECT

  public:
    AddApplicationPage(PackagesAndRulesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                       QWidget* parent = nullptr);

    void add(const std::string& bundleID);
    void submitCustom();
    QListWidget& list() const { return *list_; }
    QLineEdit& search() const { return *search_; }
    QLineEdit& customField() const { return *custom_; }
    QTabBar& tabs() const { return *tabs_; }

  private:
    void scanOnce();
    void showApplications();

    PackagesAndRulesServices& services_;
    SettingsRouter& router_;
    InstalledAppsScanner scanner_;
    QPixmap appSymbol_;
    std::vector<InstalledAppInfo> choices_;
    bool scanned_ = false;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* listArea_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* custom_ = nullptr;
    QuorinButton* addRule_ = nullptr;
};

}  // namespace app
