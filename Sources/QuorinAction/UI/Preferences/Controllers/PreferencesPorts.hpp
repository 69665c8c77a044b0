#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/URL.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"

namespace core {
class ActionCustomizationManager;
class ExtensionManager;
}  // namespace core

namespace app {

class AIServiceManager;
class AppUpdateManager;
class CustomIconManager;
class DesktopAppearance;
class GlobalShortcuts;
class LaunchAtLoginManager;
class PermissionManager;
class SecretOptionStore;
class UnifiedIconProvider;
struct PackagesAndRulesServices;

/// The file dialogs of the pages (Qt's in the application, scripted in tests). Modal; main
/// thread. None means the user cancelled.
class FileDialogPort {
public:
    struct FolderRequest {
        std::string prompt;
        std::string message;
        std::optional<std::filesystem::path> start;
    };
    struct SaveRequest {
        std::string title;
        std::string proposedName;
        /// Only files of this extension ("zip") are offered.
        std::string extension;
    };
    virtual ~FileDialogPort() = default;
    virtual std::optional<std::filesystem::path> chooseFolder(const FolderRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest& request) = 0;
};

/// What the catalogue pages read and change, beside the actions.
struct CatalogueServices {
    /// The catalogue's coordinator (asked at each use); none until the catalogue has loaded.
    std::function<core::ActionCoordinator*()> coordinator;
    /// Calls back once the catalogue has loaded (a Settings window may open before).
    std::function<core::Subscription(std::function<void()>)> observeLoaded = {};
    core::ActionCustomizationManager& customizations;
    core::ActionBindingStore& bindings;
    core::ExtensionManager& extensions;
    std::filesystem::path extensionsDirectory;
    std::filesystem::path customIconsDirectory;
    /// None until the start-up task has made it.
    std::function<CustomIconManager*()> customIcons = {};
};

/// The Settings window as its controller drives it (PreferencesWindow in the application, a
/// recording fake in tests). Frames are in the desktop's top-left coordinates. Main thread.
class SettingsWindowPort {
public:
    virtual ~SettingsWindowPort() = default;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual core::Rect frame() const = 0;
    /// The visible area of the window's screen (without panels), none when it is on no screen.
    virtual std::optional<core::Rect> screenVisibleArea() const = 0;
    /// Applied at once, without animation.
    virtual void setFrame(const core::Rect& frame) = 0;
    virtual void restoreFromMinimized() = 0;
    /// Shows the window in front on the current workspace and gives it the keyboard, asking the
    /// window manager where it refuses a plain raise.
    virtual void showInFront() = 0;
};

/// One top-level window of the application, as the activation policy's scan sees it.
struct ApplicationWindowInfo {
    bool isVisible = false;
    int level = 0;          // 0 for a normal window
    std::string className;  // the widget's class name
};

/// What the activation policy asks of the application: its windows in their order, a later
/// main-thread turn, and the policy switch itself.
class ActivationPolicyPort {
public:
    enum class Policy { regular, accessory };
    virtual ~ActivationPolicyPort() = default;
    virtual std::vector<ApplicationWindowInfo> windows() const = 0;
    virtual Policy policy() const = 0;
    virtual void setPolicy(Policy policy) = 0;
    virtual void activate() = 0;
    /// Runs `task` after the current call chain returns.
    virtual void later(std::function<void()> task) = 0;
};

/// What the pages borrow: everything here outlives the Settings window. No page calls
/// `shared()`; a page issue adds what its pages need here.
struct PreferencesServices {
    core::SettingsStore& settings;
    NotificationHub& hub;
    std::shared_ptr<core::Clock> clock;
    /// The catalogue's actions as they are now (empty before the catalogue has loaded).
    std::function<core::ActionList()> actions;
    AIServiceManager* ai = nullptr;

    /// The look the pages draw with and set (the assembly fills in the process's).
    DesktopAppearance* appearance = nullptr;
    /// The plain user defaults (the application's look, the mascot switch); the assembly fills
    /// in the standard ones.
    std::shared_ptr<core::UserDefaults> defaults{};

    // The General and About pages'; each may be missing (tests, a start-up not done yet), and
    // the page leaves out what it cannot show.
    /// The login item.
    LaunchAtLoginManager* login = nullptr;
    /// The accessibility permission.
    std::function<std::shared_ptr<PermissionManager>()> permissions{};
    /// The updater's manager, made by the start-up task.
    std::function<AppUpdateManager*()> updates{};
    /// Hands a link or a folder to the desktop (never blocks the main thread).
    std::function<void(const core::URL&)> openURL{};
    /// Where the log files are, and where a log export makes its archive.
    std::filesystem::path logDirectory{};
    std::filesystem::path temporaryDirectory{};
    /// Qt's dialogs when none is given.
    FileDialogPort* dialogs = nullptr;
    /// The desktop entry of an installed application by its id, for the About page's family row.
    std::function<std::optional<std::filesystem::path>(const std::string& id)> locateApplication{};

    // The Settings root's: where packages and custom icons live, the user's titles and icons,
    // Core's package work, and the catalogue's changes (a later main-thread turn).
    std::filesystem::path extensionsDirectory = {};
    std::filesystem::path customIconsDirectory = {};
    core::ActionCustomizationManager* customizations = nullptr;
    core::ExtensionManager* extensions = nullptr;
    std::function<core::Subscription(std::function<void()> changed)> observeCatalogue = {};
    /// What the editing controls use, each null until the part of the application that makes
    /// it has started: the symbol catalogue and the imported icons of the icon picker, the
    /// named global hotkeys of the shortcut recorder, and the option values (secrets in the
    /// keyring) of the option forms.
    std::function<UnifiedIconProvider*()> iconCatalogue = {};
    std::function<CustomIconManager*()> customIcons = {};
    std::function<GlobalShortcuts*()> hotkeys = {};
    std::function<SecretOptionStore*()> optionStore = {};
    /// The custom action, extension and application rule pages' services; none: those pages
    /// show their placeholders.
    PackagesAndRulesServices* packagesAndRules = nullptr;
    /// None: the catalogue pages show their placeholder.
    std::shared_ptr<const CatalogueServices> catalogue = nullptr;
};

}  // namespace app
