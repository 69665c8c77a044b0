#include "QuorinAction/Platform/Linux/Qt/AppRuntime.hpp"

#include <QApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Log.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/SystemPaths.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/ActionCatalogue.hpp"
#include "QuorinAction/AppDelegate.hpp"
#include "QuorinAction/AppShell.hpp"
#include "QuorinAction/Notifications/NotificationReplies.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"
#include "QuorinAction/Updates/AppcastFeedReader.hpp"
#include "QuorinAction/Updates/FeedUpdater.hpp"
#include "QuorinAction/Updates/HttpFeedFetcher.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"
#include "QuorinAction/BuiltinActions/BuiltinActionSet.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/Links/DeepLinkRouter.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusSettingsBroadcast.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusUserNotificationCenter.hpp"
#include "QuorinAction/Platform/Linux/Qt/DesktopPopup.hpp"
#include "QuorinAction/Platform/Linux/Qt/DesktopServices.hpp"
#include "QuorinAction/Platform/Linux/Keyring/GioAppLauncher.hpp"
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtConfirmationAlert.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageConverter.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/SingleInstance.hpp"
#include "QuorinAction/Links/XdgURLOpener.hpp"
#include "QuorinAction/Selection/StandingWorkers.hpp"
#include "QuorinAction/Runtimes/JavaScript/DefaultCustomActionJSRunner.hpp"
#include "QuorinAction/StartUpTask.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"

namespace app {

namespace {

/// This application's own id on the desktop (its desktop entry "velloq.desktop").
constexpr const char* ownBundleIdentifier = "velloq";

/// What the tray menu opens. The Settings window and the AI settings are not part of this
/// build: their items say so in the log.
class ShellMenuActions final : public StatusMenuActions {
public:
    /// Made by the start-up task, after the icon shows.
    AppUpdateManager* updates = nullptr;

    void showPreferences(std::optional<PreferenceTab>) override {
        core::Log::shell().notice("The Settings window is not part of this build");
    }
    void checkForUpdates() override {
        if (updates) {
            updates->checkForUpdates();
        } else {
            core::Log::updates().info("Update check ignored: the updater cannot check right now");
        }
    }
    void openReportIssue() override { core::Log::shell().notice("No support page is configured for this build"); }
    void quit() override { QCoreApplication::quit(); }
    void setAIEnabled(bool enabled) override { AIServiceManager::shared().setAIEnabled(enabled); }
};

/// Link writes reach the tray through the in-process notifications, and the login item.
class HubSideEffects final : public IntegrationSideEffects {
public:
    HubSideEffects(NotificationHub& hub, LaunchAtLoginManager& login) : hub_(hub), login_(login) {}
    void enabledStateChanged(bool enabled) override { hub_.enabledStateChanged.post(enabled); }
    void menuBarVisibilityChanged(bool visible) override { hub_.menuBarVisibilityChanged.post(visible); }
    void startAtLoginChanged(bool enabled) override { login_.setEnabled(enabled); }

private:
    NotificationHub& hub_;
    LaunchAtLoginManager& login_;
};

/// The program the session starts at login: this launcher.
std::filesystem::path ownExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("velloq") : executable;
}

/// Runs `work` on the main thread after `delay`.
void runLater(std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, qApp, std::move(work));
}

/// Links are carried out one at a time: the router refuses a link while its alert is up, and
/// links that arrive together were all asked for.
class LinkQueue final {
public:
    explicit LinkQueue(DeepLinkRouter& router) : router_(router) {
        retry_.setSingleShot(true);
        retry_.setInterval(100);
        QObject::connect(&retry_, &QTimer::timeout, [this] { drain(); });
    }
    void add(const std::vector<std::string>& links) {
        pending_.insert(pending_.end(), links.begin(), links.end());
        drain();
    }

private:
    void drain() {
        while (!pending_.empty() && !router_.isAwaitingConfirmation()) {
            const auto next = pending_.front();
            pending_.pop_front();
            router_.handle(next);
        }
        // Polls only while a link waits behind an open alert.
        if (!pending_.empty()) retry_.start();
    }

    DeepLinkRouter& router_;
    std::deque<std::string> pending_;
    QTimer retry_;
};

/// The published action list whose bindable actions get hotkeys.
const core::Published<core::ActionList>& publishedActions() {
    return core::ActionRegistry::shared().actionsPublisher();
}

/// The accessibility answer when the input library is missing.
class UnavailableTrust final : public AccessibilityTrust {
public:
    explicit UnavailableTrust(std::string reason) : reason_(std::move(reason)) {}
    AccessibilityStatus query() override { return {false, reason_}; }
    std::string request() override { return reason_; }

private:
    std::string reason_;
};

/// The session's services, opened on first use, which comes after the icon shows. Without its
/// library the tray still runs: no front application, no selection monitor, and the permission
/// reported missing with the reason.
class DeferredInput final : public FrontmostApplicationSource {
public:
    DesktopServices* get() {
        if (!tried_) {
            tried_ = true;
            try {
                input_ = DesktopServices::load();
            } catch (const core::Error& error) {
                reason_ = error.description();
                core::Log::shell().error("{}", core::pub(reason_));
            }
        }
        return input_.get();
    }
    std::optional<core::RunningApplication> frontmost() override {
        auto* input = get();
        return input ? input->frontmost().frontmost() : std::nullopt;
    }
    std::shared_ptr<AccessibilityTrust> accessibilityTrust() {
        if (auto* input = get()) return input->accessibilityTrust();
        return std::make_shared<UnavailableTrust>(reason_);
    }

private:
    bool tried_ = false;
    std::unique_ptr<DesktopServices> input_;
    std::string reason_;
};

/// The inline actions of the catalogue for this selection start computing their texts, so the
/// bar can show them when it appears.
void prewarmInlineResults(const core::SelectionContext& selection) {
    auto& catalogue = ActionCatalogue::shared();
    if (!catalogue.isLoaded()) return;
    core::ActionContext context{.selection = selection};
    core::ActionList inlineActions;
    for (auto& action : catalogue.coordinator().searchCatalog(context)) {
        if (action->chrome().isInlineResult()) inlineActions.push_back(std::move(action));
    }
    if (!inlineActions.empty()) InlineResultEvaluator::shared()->prewarm(inlineActions, context);
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && *platform;
}

}  // namespace

int AppRuntime::run(int argc, char** argv) {
    const auto links = AppDelegate::linkArguments({argv, argv + argc});
    if (!hasDisplay()) {
        std::fputs("velloq: the tray application needs a graphical session (no DISPLAY); try velloq --help\n", stderr);
        return 1;
    }
    // The application object comes first: Qt's main thread is the first thread that touches Qt.
    QApplication application(argc, argv);
    // The bus name is asked for while the rest of the start runs.
    auto nameRequest = SingleInstance::requestName();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Velloq");
    QApplication::setDesktopFileName("velloq");
    core::MainQueue::install(std::make_shared<QtMainQueue>());
    auto clock = std::make_shared<QtClock>();
    core::Clock::install(clock);
    // The stored look first, so every window opens in it.
    DesktopAppearance::shared().applyStored(*core::UserDefaults::standard());

    auto& hub = NotificationHub::shared();
    auto& settings = core::DefaultSettingsStore::shared();
    const auto paths = core::SystemPaths::forCurrentUser();

    std::unique_ptr<DeepLinkRouter> router;
    std::unique_ptr<LinkQueue> linkQueue;
    std::function<void()> showPreferences;
    SingleInstance instance(
        [&](const std::vector<std::string>& forwarded) {
            if (linkQueue) linkQueue->add(forwarded);
        },
        [&] {
            // A second launch: the Settings window, which is also the way in when no tray
            // shows the icon.
            if (showPreferences) showPreferences();
        });
    if (!instance.claim(std::move(nameRequest))) {
        if (!SingleInstance::hasBus()) {
            core::Log::shell().warning("No session bus: running without the one-instance check");
        } else if (SingleInstance::forward(links)) {
            return 0;
        } else {
            std::fputs("velloq: another Velloq owns the session but does not answer\n", stderr);
            return 1;
        }
    }
    core::Log::shell().notice("Velloq started");

    ShellMenuActions menuActions;
    // Updates come with the start-up task; the tray reads their state at each opening.
    std::unique_ptr<AppUpdateManager> updates;
    // The input's hooks ask the shell; they outlive it, so they find it through this pointer.
    AppShell* shellForHooks = nullptr;
    DeferredInput input;
    auto& rules = core::RuleEngine::shared();
    // A new user has no rules file yet; that is not a failure worth a log line.
    if (std::error_code error; std::filesystem::exists(paths.rulesFile, error)) rules.loadRules(paths.rulesFile);
    StatusBarController statusBar(std::make_unique<StatusMenu>(StatusMenu::Collaborators{
        settings, hub, rules, paths.rulesFile, clock, input, ownBundleIdentifier, menuActions,
        // Read at each opening, so the rows follow the catalogue's load and later changes.
        [](const std::set<std::string>& disabledIDs, bool isAIEnabled) {
            return ActionCatalogue::shared().topLevelItems(disabledIDs, isAIEnabled);
        },
        [&updates] {
            if (!updates) return UpdateState{};
            return UpdateState{updates->availableUpdateVersion().get(), updates->isUpdateStagedForQuitInstall().get(),
                               updates->canCheckForUpdates().get()};
        }}),
        paths.customIconsDirectory);
    showPreferences = [&menuActions] { menuActions.showPreferences(std::nullopt); };

    // The permission check asks the X server and the accessibility bus: after the icon.
    auto permissions = PermissionManager::create(
        input.accessibilityTrust(), clock,
        [](std::function<void()> handler) {
            auto connection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                               [handler](Qt::ApplicationState state) {
                                                   if (state == Qt::ApplicationActive) handler();
                                               });
            return core::Subscription([connection] { QObject::disconnect(connection); });
        },
        hub);
    PermissionManager::installShared(permissions);

    // The login item is a file of the session's autostart folder; reading it costs nothing.
    XdgAutostartLoginItem loginItem(XdgAutostartLoginItem::defaultEntryFile(), ownExecutable());
    LaunchAtLoginManager login(loginItem, settings);

    auto opener = std::make_shared<XdgURLOpener>();
    router = std::make_unique<DeepLinkRouter>(
        settings, &QtConfirmationAlert::ask, [opener](const core::URL& url) { opener->openInBackground(url); },
        [](const std::vector<std::string>& names) { DBusSettingsBroadcast::post(names); },
        clock, std::make_shared<HubSideEffects>(hub, login));
    router->configure([&] { showPreferences(); });
    linkQueue = std::make_unique<LinkQueue>(*router);

    // Word completions are looked up off the main thread while the bar gets ready, so the
    // catalogue's filtering finds them; the action exists once the catalogue has loaded.
    std::shared_ptr<const CompletionAction> completion;
    // Started just before the hand-off, on the main thread: a thread that stays costs nothing there.
    StandingWorkers prewarmWorkers("Prewarm", "Completions");
    auto prewarm = [&completion, &prewarmWorkers](const core::SelectionContext& selection) {
        prewarmInlineResults(selection);
        if (!completion || core::text::trimmedView(selection.text).size() > 2048) return;
        try {
            prewarmWorkers.run([action = completion, text = selection.text] { action->prewarm(text); });
        } catch (const std::system_error&) {
            // No thread to spare: the bar computes them itself.
        }
    };
    auto makeSelectionMonitor = [&]() -> std::shared_ptr<core::SelectionMonitoring> {
        auto* desktop = input.get();
        if (!desktop) return nullptr;
        return desktop->makeSelectionMonitor(DesktopServices::Options{
            settings,
            static_cast<std::uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
            [permissions] { return permissions->isAccessibilityGranted(); },
            [&shellForHooks](const std::optional<std::string>& bundleIdentifier) {
                return shellForHooks && shellForHooks->isSuppressedForApp(bundleIdentifier);
            },
            &publishedActions(),
            prewarm,
            // The popup waits at most 25 ms for prewarmed inline results, on a later turn.
            [](std::function<void()> handOff) {
                InlineResultEvaluator::shared()->awaitPrewarmed(0.025, std::move(handOff));
            },
        });
    };
    auto setupHotkeys = [&](std::weak_ptr<PopupControlling> popup,
                            const std::shared_ptr<core::SelectionMonitoring>& monitor) {
        // Until the popup exists the hotkeys are grabbed and find no popup to show.
        if (auto* desktop = input.get()) desktop->setupHotkeys(std::move(popup), monitor);
    };

    std::unique_ptr<DBusUserNotificationCenter> notifications;
    NotificationReplies replies([&updates] {
        if (updates) updates->checkForUpdates();
    });
    auto notificationCenter = [&notifications, &replies]() -> DBusUserNotificationCenter& {
        if (!notifications) {
            notifications = std::make_unique<DBusUserNotificationCenter>();
            notifications->setActivationHandler([&replies](const auto& userInfo) { replies.didReceive(userInfo); });
        }
        return *notifications;
    };
    const auto version = AppDelegate::runningVersion();
    auto updateWorkers = std::make_shared<core::Workers>("Updates");
    std::unique_ptr<FeedUpdater> feedUpdater;
    std::unique_ptr<CustomIconManager> customIcons;

    // The one result handler; the popup controller takes it through its port.
    std::shared_ptr<ActionResultHandler> resultHandler;
    auto makeResultHandler = [&] {
        auto* desktop = input.get();
        // Made here, on the main thread: the handler's workers only post through it.
        auto* center = &notificationCenter();
        resultHandler = std::make_shared<DefaultActionResultHandler>(DefaultActionResultHandler::Ports{
            .settings = settings,
            .clipboard = desktop ? desktop->clipboard() : nullptr,
            .keyPoster = desktop ? desktop->keyPoster() : nullptr,
            .replace = {},
            .activate = [desktop](const core::RunningApplication& target) {
                return desktop && desktop->activate(target);
            },
            .frontmost = [desktop]() -> std::optional<core::RunningApplication> {
                return desktop ? desktop->frontmost().frontmost() : std::nullopt;
            },
            .urlOpener = opener,
            .launchApplication = &GioAppLauncher::launch,
            .postNotification = [center](const UserNotificationRequest& request) { center->add(request); },
            // The system dictionary lookup: none in this build yet.
            .dictionaryLookup = {},
            .pngData = &QtImageConverter::pngData,
            .clock = clock,
            .temporaryDirectory = paths.temporaryDirectory,
            .ownBundleIdentifier = ownBundleIdentifier,
        });
    };

    // The start-up task is made when it runs, from the main queue after the launch: nothing of
    // it delays the icon.
    std::unique_ptr<StartUpTask> startUp;
    // The extension actions the factory builds live in Core's registry, past this function; the
    // clipboard they read belongs to the input library, which does not.
    auto factoryClipboard = std::make_shared<std::shared_ptr<gleaner::Clipboard>>();
    std::unique_ptr<ExtensionsDirectoryWatcher> extensionsWatcher;
    auto runStartUpTask = [&] {
        // The updater starts only with the signing key this build carries (the manager decides).
        const auto configuration = AppUpdateManager::Configuration::forThisBuild();
        feedUpdater = std::make_unique<FeedUpdater>(
            AppcastFeedReader(AppcastFeedReader::decodePublicKey(configuration.signingKey).value_or(std::string())),
            version.first, [](const std::string& url) { return HttpFeedFetcher::fetch(url); },
            [updateWorkers](std::function<void()> work) { updateWorkers->start("Update check", std::move(work)); },
            &runLater);
        updates = std::make_unique<AppUpdateManager>(settings, *feedUpdater, notificationCenter(), configuration, &runLater);
        menuActions.updates = updates.get();
        if (!updates->plan().startUpdater) {
            core::Log::updates().info("The update checker does not run: this build carries no signing key");
        }
        customIcons = std::make_unique<CustomIconManager>(paths.customIconsDirectory, &QtImageProbe::decodesAsImage);
        startUp = std::make_unique<StartUpTask>(StartUpTask::Steps{
            .extensions = core::ExtensionManager::shared(),
            .makeCatalogue =
                [] {
                    auto collaborators = ActionCatalogue::processCollaborators();
                    collaborators.keychain = std::make_shared<LoginKeychainSecretStorage>();
                    // The system dictionary lookup: none in this build yet.
                    collaborators.dictionaryLookup = {};
                    return std::make_unique<ActionCatalogue>(std::move(collaborators));
                },
            .ai = AIServiceManager::shared(),
            .notifications = [&notificationCenter]() -> UserNotificationCenter* { return &notificationCenter(); },
            .installActionFactory =
                [&input, paths, factoryClipboard](ActionCatalogue& catalogue) {
                    auto* desktop = input.get();
                    *factoryClipboard = desktop ? desktop->clipboard() : nullptr;
                    core::ExtensionManager::shared().setActionFactory(
                        std::make_shared<DefaultActionFactory>(DefaultActionFactory::Services{
                            .optionStore = catalogue.optionStore(),
                            .javaScript = {.paths = paths, .clipboard = [factoryClipboard] { return *factoryClipboard; }},
                            .customActions = catalogue.customActionServices(),
                        }));
                },
            .installJavaScriptRunner =
                [&input, paths] {
                    // Taken here, on the main thread; runs read it from their workers.
                    auto* desktop = input.get();
                    auto clipboard = desktop ? desktop->clipboard() : nullptr;
                    core::CustomActionJSRunnerRegistry::setRunner(std::make_shared<DefaultCustomActionJSRunner>(
                        JavaScriptRunServices{.paths = paths, .clipboard = [clipboard] { return clipboard; }}));
                },
            .registerBuiltinActions =
                [&completion](core::ActionCoordinator& coordinator) {
                    completion = BuiltinActionSet::registerAll(coordinator, {std::make_shared<DBusFileManager>(), nullptr});
                },
            .startExtensionsWatcher =
                [&extensionsWatcher, folder = paths.extensionsDirectory] {
                    extensionsWatcher = std::make_unique<ExtensionsDirectoryWatcher>(
                        [folder](std::function<void()> done) {
                            core::ExtensionManager::shared().loadExtensions(folder, std::move(done));
                        });
                    extensionsWatcher->start(folder, 1.0);
                },
        });
        startUp->run();
    };

    AppShell shell(AppShell::Services{
        settings,
        paths,
        hub,
        clock,
        permissions,
        {version.first, version.second},
        makeResultHandler,
        [&] { return PopupSlot(makeDesktopPopup(settings, clock, input.get(), resultHandler)); },
        makeSelectionMonitor,
        setupHotkeys,
        nullptr,
        showPreferences,
        runStartUpTask,
        [workers = std::make_shared<core::Workers>("Shell")](std::function<void()> work) {
            workers->start("Shell task", std::move(work));
        },
    });
    shellForHooks = &shell;
    shell.launch();
    linkQueue->add(links);
    // Glass turns translucent only while a compositing manager runs, and the tray follows the
    // active window; both asked after the launch.
    core::MainQueue::post([&input, &statusBar] {
        if (auto* desktop = input.get()) {
            DesktopAppearance::shared().followCompositor(desktop->windowLayer().compositorPresent());
            statusBar.model().followActivations(desktop->workspace());
        }
    });

    const int status = application.exec();
    // Quit: no worker outlives the event loop unnoticed, and none holds the exit up for long.
    core::Workers::shutdown(std::chrono::milliseconds(500));
    // The runner holds the input library's clipboard, which must not outlive this function.
    core::CustomActionJSRunnerRegistry::setRunner(nullptr);
    core::ExtensionManager::shared().setActionFactory(nullptr);
    factoryClipboard->reset();
    shellForHooks = nullptr;
    menuActions.updates = nullptr;
    // The manager borrows the updater and the notification centre, which go first otherwise.
    updates.reset();
    PermissionManager::installShared(nullptr);
    return status;
}

}  // namespace app

int velloq_run_app(int argc, char** argv) { return app::AppRuntime::run(argc, argv); }
