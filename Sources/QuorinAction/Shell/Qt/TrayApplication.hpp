#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Core/System/Workers.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/BuiltinActions/CompletionAction.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"
#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Links/DeepLinkRouter.hpp"
#include "QuorinAction/Links/XdgURLOpener.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/Notifications/NotificationReplies.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusUserNotificationCenter.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "Core/System/StandingWorkers.hpp"
#include "QuorinAction/Shell/AppShell.hpp"
#include "QuorinAction/Shell/Qt/DeferredInput.hpp"
#include "QuorinAction/Shell/Qt/LinkQueue.hpp"
#include "QuorinAction/Shell/Qt/ShellMenuActions.hpp"
#include "QuorinAction/Shell/SessionInput.hpp"
#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"
#include "QuorinAction/Shell/StartUpTask.hpp"
#include "QuorinAction/UI/FirstRun/FirstRunAssembly.hpp"
#include "QuorinAction/UI/Popup/PopupAssembly.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"
#include "QuorinAction/Updates/FeedUpdater.hpp"

namespace app {

class ActionCatalogue;

/// The normal run of the application on Qt, and the one object that builds and owns its
/// services. Its members are declared in the order they are built, so they are destroyed in
/// the reverse order: the services made by the start-up task go before what they borrow, and
/// the shell, built last, goes first. Main thread only.
class TrayApplication final {
public:
    /// One instance per session (a later launch forwards its links or a reopen and ends with
    /// status 0), then the tray item, the link router, the permission manager and the rest of
    /// the launch, and the event loop. Answers the exit status.
    static int run(int argc, char** argv);

    /// Builds the services up to the tray icon; nothing else shows until `launch`. The process's
    /// main queue and `clock` are installed, and the session's name is this process's.
    TrayApplication(core::SettingsStore& settings, std::shared_ptr<QtClock> clock);
    ~TrayApplication();
    TrayApplication(const TrayApplication&) = delete;
    TrayApplication& operator=(const TrayApplication&) = delete;

    /// Once the icon is drawn: the permission manager, the shell and its launch steps, then
    /// `links` (those the process was started with).
    void launch(const std::vector<std::string>& links);

    /// A later launch's links, forwarded over the session bus.
    void openForwardedLinks(const std::vector<std::string>& links);
    /// The Settings window, which is also the way in when no tray shows the icon.
    void showPreferences();

private:
    static core::RuleEngine& loadedRules(const core::SystemPaths& paths);
    std::unique_ptr<StatusMenu> makeStatusMenu();
    UpdateState updateState() const;
    AppShell::Services shellServices();
    std::shared_ptr<FirstRunAssembly> makeFirstRun();
    void launchAfterIcon(const std::vector<std::string>& links);

    // The shell's slots, in the order its launch calls them.
    void makeResultHandler();
    PopupSlot makePopup();
    std::shared_ptr<core::SelectionMonitoring> makeSelectionMonitor();
    void setupHotkeys(std::weak_ptr<PopupControlling> popup, const std::shared_ptr<core::SelectionMonitoring>& monitor);
    void runStartUpTask();
    void runInBackground(std::function<void()> work);
    /// The look follows the desktop portal, glass turns translucent only while a compositing
    /// manager runs, and the tray follows the active window; all asked after the launch.
    void followDesktop();

    // The selection monitor's hooks.
    bool isSuppressedForApp(const std::optional<std::string>& bundleIdentifier) const;
    void prewarm(const core::SelectionContext& selection);

    DBusUserNotificationCenter& notificationCenter();
    void runUpdateCheck(std::function<void()> work);

    // The start-up task's steps, in the order they run.
    void installActionFactory(ActionCatalogue& catalogue);
    void installJavaScriptRunner();
    void registerBuiltinActions(core::ActionCoordinator& coordinator);
    void startExtensionsWatcher();

    core::SettingsStore& settings_;
    NotificationHub& hub_;
    const core::SystemPaths paths_;
    const std::shared_ptr<QtClock> clock_;
    const std::pair<std::string, std::string> version_;
    /// What the custom action, extension and rule pages change; before the window's services.
    const std::unique_ptr<PackagesAndRulesServices> packagesAndRules_;
    /// The start-up task's catalogue has loaded: the Settings pages may read it.
    bool catalogueLoaded_ = false;
    core::Subject<std::monostate> catalogueDidLoad_;
    /// The Settings window's controller and router, made now; the window on its first showing.
    PreferencesAssembly preferences_;
    ShellMenuActions menuActions_;
    /// The session's input library, opened on first use, which comes after the icon shows.
    DeferredInput input_;
    /// The selection monitor's desktop hooks, the paste probes and the hotkeys, made from the
    /// input library's backends; it goes before them.
    SessionInput sessionInput_;
    /// The extension actions the factory builds live in Core's registry, past the tray
    /// application; the clipboard they read belongs to the input library, which does not.
    std::shared_ptr<std::shared_ptr<gleaner::Clipboard>> factoryClipboard_ =
        std::make_shared<std::shared_ptr<gleaner::Clipboard>>();
    /// What the start-up task installs into Core's registries holds the input library's
    /// clipboard: it is taken out again before the library goes.
    core::Subscription coreInstallations_;
    core::RuleEngine& rules_;
    /// Cheap until the launch asks it for the popup; the tray borrows its menu tracking.
    PopupAssembly popupAssembly_;
    StatusBarController statusBar_;
    // The icon's first paint comes next: what is made before it asks neither the X server nor
    // a bus.
    /// The login item is a file of the session's autostart folder; reading it costs nothing.
    XdgAutostartLoginItem loginItem_;
    LaunchAtLoginManager login_;
    const std::shared_ptr<XdgURLOpener> opener_;
    DeepLinkRouter router_;
    LinkQueue linkQueue_;
    /// Started just before the hand-off, on the main thread: a thread that stays costs nothing
    /// there.
    std::shared_ptr<core::StandingWorkers> prewarmWorkers_;
    /// Made when the first notice is shown.
    std::unique_ptr<DBusUserNotificationCenter> notifications_;
    NotificationReplies replies_;
    core::Workers updateWorkers_{"Updates"};
    core::Workers shellWorkers_{"Shell"};

    // Made once the icon is drawn, in this order.
    /// The permission check opens the input library, which asks the X server and the
    /// accessibility bus.
    std::shared_ptr<PermissionManager> permissions_;
    core::Subscription permissionsInstalled_{[] { PermissionManager::installShared(nullptr); }};

    // Made by the shell's launch and the start-up task, in this order.
    /// The one result handler; the popup controller takes it through its port.
    std::shared_ptr<ActionResultHandler> resultHandler_;
    std::unique_ptr<FeedUpdater> feedUpdater_;
    /// The manager borrows the updater and the notification centre.
    std::unique_ptr<AppUpdateManager> updates_;
    std::unique_ptr<CustomIconManager> customIcons_;
    /// Word completions are looked up off the main thread while the bar gets ready, so the
    /// catalogue's filtering finds them; the action exists once the catalogue has loaded.
    std::shared_ptr<const CompletionAction> completion_;
    std::unique_ptr<StartUpTask> startUp_;
    std::unique_ptr<ExtensionsDirectoryWatcher> extensionsWatcher_;

    /// Onboarding, the permission-recovery window and the coach mark; none under a test host.
    std::shared_ptr<FirstRunAssembly> firstRun_;
    std::optional<AppShell> shell_;
};

}  // namespace app

/// The entry point the executable looks up after loading this library.
extern "C" __attribute__((visibility("default"))) int velloq_run_app(int argc, char** argv);
