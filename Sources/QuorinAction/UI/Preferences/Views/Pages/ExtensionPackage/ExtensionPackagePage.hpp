#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"

class QVBoxLayout;

namespace app {

class DesktopAppearance;
class QuorinToggle;
class SettingsRouter;
struct PackagesAndRulesServices;
struct PreferencesServices;

/// One installed extension package: its header, why the gate holds it back, its switch (on
/// trusts the files the user is shown, after a confirmation naming its commands), its commands,
/// the link to the group's name and icon, and its identifier. Everything is read again from the
/// catalogue on each change; the manifest and readme are read on a worker.
class ExtensionPackagePage final : public QWidget {
    Q_OBJECT

  public:
    enum class Section { gate, actions, naming };
    /// The optional sections shown for a package, in order; the identifier goes under the last.
    static std::vector<Section> sections(const InstalledExtensionInfo& info);
    /// The note under the commands.
    static std::string commandsNote(std::size_t count);
    /// The confirmation's text before the package is trusted.
    static std::string trustQuestion(const InstalledExtensionInfo& info);
    /// "Version x · author", either alone, or none.
    static std::optional<std::string> byline(const ExtensionPackageDetails& details);
    /// The manifest's description in the user's language, none without one.
    static std::optional<std::string> description(const ExtensionPackageDetails& details);

    /// Asks the user; answers whether to go on. The page's own asks with a message box.
    using Confirm = std::function<bool(const QString& title, const QString& text)>;

    /// `details` are the ones the Settings window loads for the package shown (none while they
    /// load, or for another package).
    ExtensionPackagePage(std::string packageID, const core::Published<std::optional<ExtensionPackageDetails>>& details,
                         PreferencesServices& services, PackagesAndRulesServices& packages, SettingsRouter& router,
                         DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~ExtensionPackagePage() override;

    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    QuorinToggle* packageSwitch() const { return switch_; }
    void rebuild();

  private:
    void setEnabled(const InstalledExtensionInfo& info, bool on);

    std::string packageID_;
    PreferencesServices& services_;
    PackagesAndRulesServices& packages_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    const core::Published<std::optional<ExtensionPackageDetails>>& details_;
    Confirm confirm_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QuorinToggle* switch_ = nullptr;
    core::Subscription actions_;
    core::Subscription detailsChanges_;
};

}  // namespace app
