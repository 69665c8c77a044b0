#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/ErrorDescription.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"

namespace app {

/// What the Settings root asks of the rest of the application: the catalogue as it is now, the
/// switches' rules, Core's package work and the desktop. The application's side is
/// `PreferencesRootServices`; tests pass a fake. Main thread; every completion runs there,
/// after the call has returned.
class PreferencesRootPort {
public:
    virtual ~PreferencesRootPort() = default;

    virtual PreferencesCatalogue catalogue() const = 0;
    /// Calls `changed` on a later main-thread turn after the catalogue, the user's titles and
    /// icons, or the AI settings changed.
    [[nodiscard]] virtual core::Subscription observeCatalogue(std::function<void()> changed) = 0;
    /// Announces the change to the AI's observers, then stores "aiEnabled".
    virtual void setAIEnabled(bool isOn) = 0;
    /// What every switch of the window changes besides the disabled sets: the AI settings, and
    /// the packages' trust (switching a package on asks the user first). Lives as long as the port.
    virtual ActionEnablement::Services enablement() = 0;
    /// Of the selected rows of the Actions page, the action ids that may form a new group.
    virtual std::vector<std::string> groupCandidates(const std::set<std::string>& selectedRowIDs) const = 0;
    virtual void presentInstallExtensionPanel() = 0;
    /// Removes the package that provides `actionID`; `done` gets the error, or none.
    virtual void uninstallExtension(const std::string& actionID, std::function<void(std::exception_ptr)> done) = 0;
    /// Reads the package's details off the main thread; `done` gets them on the main thread.
    virtual void loadPackageDetails(const std::string& packageID, std::function<void(ExtensionPackageDetails)> done) = 0;
    /// Shows the README in the desktop's viewer for its type, when it is safe to; else reveals
    /// the package folder.
    virtual void openReadme(const std::filesystem::path& readme, const std::filesystem::path& packageFolder) = 0;
    /// Shows the folder selected in the file manager.
    virtual void revealFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace app
