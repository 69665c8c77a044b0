#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>

#include "Core/Rules/AppRule.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"

class QVBoxLayout;

namespace app {

class DesktopAppearance;
class QuorinSection;
class QuorinToggle;
class SettingsRouter;
struct PackagesAndRulesServices;

/// "App Rules": the user's per-application rules, each with its switch, "Hotkey Only", "Copy
/// Result Only" and "Remove Rule"; every change goes through the rule engine, which saves the
/// rules file at once. The built-in rules never show.
class AppRulesPage final : public QWidget {
    Q_OBJECT

  public:
    AppRulesPage(PackagesAndRulesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                 QWidget* parent = nullptr);

  private:
    void rebuild();
    QWidget* row(const core::AppRule& rule);

    PackagesAndRulesServices& services_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    /// The installed applications by id, for the rows' names and icons.
    std::map<std::string, InstalledAppInfo> installed_;
    QVBoxLayout* content_ = nullptr;
    core::Subscription rules_;
};

/// One rule's row, for tests and the keyboard: its switch and its "More Actions" menu.
class AppRuleRow final : public QWidget {
    Q_OBJECT

  public:
    AppRuleRow(const core::AppRule& rule, const InstalledAppInfo* app, DesktopAppearance& appearance,
               std::function<void(core::AppRule)> update, std::function<void()> remove, QWidget* parent = nullptr);
    QuorinToggle& toggle() const { return *toggle_; }
    QAbstractButton& menuButton() const { return *menu_; }

  private:
    QuorinToggle* toggle_;
    QAbstractButton* menu_;
};

}  // namespace app
