#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

class QVBoxLayout;

namespace app {

class ActionSettingsRow;
class DesktopAppearance;
class QuorinToggle;
class SettingsInlineError;
class SettingsRouter;
struct PackagesAndRulesServices;
struct PreferencesServices;

/// One installed extension package: its header, why the gate holds it back, its switch (on
/// trusts the files the user is shown, after a confirmation naming its commands), a row per
/// command (its switch, alias and hotkey), the link to the group's name and icon, and its
/// identifier. Everything is read again from the catalogue on each change; the manifest and
/// readme are read on a worker. Every switch on the page that would trust the package asks
/// through the one confirmation here.
class ExtensionPackagePage final : public QWidget, private PackageSwitching {
    Q_OBJECT

  public:
    /// The Settings window's two sets of switched-off ids, shared with the Actions page, and
    /// their changes.
    struct Switches {
        SetBinding disabledActionIDs;
        SetBinding disabledPackages;
        std::function<core::Subscription(std::function<void()> changed)> observe = {};
    };

    enum class Section { gate, actions, naming };
    /// The optional sections shown for a package, in order; the identifier goes under the last.
    static std::vector<Section> sections(const InstalledExtensionInfo& info);
    /// The note under the commands.
    static std::string commandsNote(std::size_t count);
    /// The confirmation's text before the package is trusted: its commands by name (from the
    /// manifest while the gate hides them from the catalogue), else the package's name.
    static std::string trustQuestion(const InstalledExtensionInfo& info, const std::optional<ExtensionPackageDetails>& details);
    /// "Version x · author", either alone, or none.
    static std::optional<std::string> byline(const ExtensionPackageDetails& details);
    /// The manifest's description in the user's language, none without one.
    static std::optional<std::string> description(const ExtensionPackageDetails& details);

    /// Asks the user; answers whether to go on. The page's own asks with a message box.
    using Confirm = std::function<bool(const QString& title, const QString& text)>;

    /// `details` are the ones the Settings window loads for the package shown (none while they
    /// load, or for another package).
    ExtensionPackagePage(std::string packageID, const core::Published<std::optional<ExtensionPackageDetails>>& details,
                         Switches switches, PreferencesServices& services, PackagesAndRulesServices& packages,
                         SettingsRouter& router, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~ExtensionPackagePage() override;

    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    QuorinToggle* packageSwitch() const { return switch_; }
    const std::vector<ActionSettingsRow*>& commandRows() const { return rows_; }
    /// The last alias message a row reported, shown above the note; null while there is none.
    SettingsInlineError* aliasError() const { return aliasErrorView_; }
    void rebuild();

  private:
    // Trusting asks first; the digest is of the files as they are when the user is asked.
    void enable(const std::string& packageID, std::function<void()> approved) override;
    void disable(const std::string& packageID) override;
    void ask(const std::string& packageID, const std::function<void()>& approved);
    /// The switches' values again, without rebuilding the rows (a field being typed in stays).
    void refreshSwitches();
    void showAliasMessage(const std::optional<std::string>& message);

    std::string packageID_;
    PreferencesServices& services_;
    PackagesAndRulesServices& packages_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    const core::Published<std::optional<ExtensionPackageDetails>>& details_;
    Switches switches_;
    Confirm confirm_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QuorinToggle* switch_ = nullptr;
    BoolBinding packageEnabled_;
    std::vector<ActionSettingsRow*> rows_;
    std::optional<std::string> aliasMessage_;
    SettingsInlineError* aliasErrorView_ = nullptr;
    core::Subscription actions_;
    core::Subscription detailsChanges_;
    core::Subscription switchChanges_;
};

}  // namespace app
