#include "QuorinAction/Shell/Qt/TrayApplication.hpp"

#include <QApplication>
#include <QStyleHints>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"
#include "QuorinAction/Apps/ProgramLocation.hpp"
#include "QuorinAction/BuiltinActions/BuiltinActionSet.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"
#include "QuorinAction/Dictionary/DictionaryLookupFactory.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "QuorinAction/Inline/InlineResultEvaluator.hpp"
#include "QuorinAction/Links/XdgLinkHandlerEntry.hpp"
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"
#include "QuorinAction/Platform/Linux/Keyring/GioAppLauncher.hpp"
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusSettingsBroadcast.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtConfirmationAlert.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageConverter.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/Platform/Linux/Qt/SingleInstance.hpp"
#include "QuorinAction/Runtimes/JavaScript/DefaultCustomActionJSRunner.hpp"
#include "QuorinAction/Shell/CommandLineModes.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/ScrollAreaAccessible.hpp"
#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"
#include "QuorinAction/UI/Preferences/PackagesAndRulesAssembly.hpp"
#include "QuorinAction/Updates/AppcastFeedReader.hpp"
#include "QuorinAction/Updates/HttpFeedFetcher.hpp"

namespace app {

namespace {

/// This application's own id on the desktop (its desktop entry "velloq.desktop").
constexpr const char* ownBundleIdentifier = "velloq";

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

/// Runs `work` on the main thread after `delay`.
void runLater(std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, qApp, std::move(work));
}

/// The update feed, over HTTPS only.
std::string fetchFeed(const std::string& url) { return HttpFeedFetcher::fetch(url); }

/// The published action list whose bindable actions get hotkeys.
const core::Published<core::ActionList>& publishedActions() {
    return core::ActionRegistry::shared().actionsPublisher();
}

/// The tray menu's action rows, read at each opening, so they follow the catalogue's load and
/// later changes.
/// The catalogue's actions for the Settings window; none before the catalogue has loaded.
core::ActionList catalogueActions() {
    auto& catalogue = ActionCatalogue::shared();
    return catalogue.isLoaded() ? catalogue.actions().get() : core::ActionList{};
}

core::Subscription observeCatalogue(std::function<void()> changed) {
    return ActionCatalogue::shared().actions().subscribe([changed = std::move(changed)](const auto&) { changed(); });
}

std::vector<core::TopLevelActionItem> catalogueRows(const std::set<std::string>& disabledIDs, bool isAIEnabled) {
    return ActionCatalogue::shared().topLevelItems(disabledIDs, isAIEnabled);
}

/// Calls `handler` whenever the application becomes active.
core::Subscription observeActivation(std::function<void()> handler) {
    auto connection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                       [handler = std::move(handler)](Qt::ApplicationState state) {
                                           if (state == Qt::ApplicationActive) handler();
                                       });
    return core::Subscription([connection] { QObject::disconnect(connection); });
}

/// The process's catalogue, with the session keyring behind its secret options.
std::unique_ptr<ActionCatalogue> makeCatalogue() {
    auto collaborators = ActionCatalogue::processCollaborators();
    collaborators.keychain = std::make_shared<LoginKeychainSecretStorage>();
    collaborators.dictionaryLookup = DictionaryLookupFactory::systemLookup();
    return std::make_unique<ActionCatalogue>(std::move(collaborators));
}

/// The inline actions of the catalogue for this selection start computing their texts, so the
/// bar can show them when it appears.
void prewarmInlineResults(const core::SelectionContext& selection) {
    auto& catalogue = ActionCatalogue::shared();
    if (!catalogue.isLoaded()) return;
    core::ActionContext context{.selection = selection};
    // Only the palette's inline rows are tested, not the whole catalogue.
    const auto inlineActions = catalogue.coordinator().paletteInlineActions(context);
    if (!inlineActions.empty()) InlineResultEvaluator::shared()->prewarm(inlineActions, context);
}

/// The popup waits at most 25 ms for prewarmed inline results, on a later turn.
void awaitPrewarmedInlineResults(std::function<void()> handOff) {
    InlineResultEvaluator::shared()->awaitPrewarmed(0.025, std::move(handOff));
}

/// The desktop entry of an installed application, found as the menus find it.
std::optional<std::filesystem::path> installedDesktopEntry(const std::string& id) {
    for (const auto& folder : InstalledAppsScanner::defaultSearchDirectories()) {
        std::error_code error;
        if (auto entry = folder / (id + ".desktop"); std::filesystem::is_regular_file(entry, error)) return entry;
    }
    return std::nullopt;
}

/// Tests of other parts start this program with an empty home, where the first-run windows
/// would stand in their way: a test host ("VELLOQ_TEST_HOST" set, and not "0") goes without.
bool isTestHost() {
    const char* value = std::getenv("VELLOQ_TEST_HOST");
    return value && *value && std::string_view(value) != "0";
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

int TrayApplication::run(int argc, char** argv) {
    const auto links = CommandLineModes::linkArguments({argv, argv + argc});
    if (!hasDisplay()) {
        std::fputs("velloq: the tray application needs a graphical session (no DISPLAY); try velloq --help\n", stderr);
        return 1;
    }
    // The application object comes first: Qt's main thread is the first thread that touches Qt.
    QApplication application(argc, argv);
    // The bus name is asked for while the rest of the start runs.
    auto nameRequest = SingleInstance::requestName();
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt paints large fills and scales images on its global pool, whose idle threads would wake
    // 30 s after their last job only to end: parked without a deadline, an idle tray sleeps.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QApplication::setApplicationName("Velloq");
    QApplication::setDesktopFileName("velloq");
    // Before any window: a screen reader walking a page mid-transition must not crash Qt.
    ScrollAreaAccessible::install();
    core::MainQueue::install(std::make_shared<QtMainQueue>());
    auto clock = std::make_shared<QtClock>();
    core::Clock::install(clock);
    // The stored look first, so every window opens in it.
    DesktopAppearance::shared().applyStored(*core::UserDefaults::standard());

    // Built once this process owns the session; until then the bus calls find nothing to do.
    std::optional<TrayApplication> tray;
    SingleInstance instance(
        [&tray](const std::vector<std::string>& forwarded) {
            if (tray) tray->openForwardedLinks(forwarded);
        },
        [&tray] {
            if (tray) tray->showPreferences();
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

    tray.emplace(core::DefaultSettingsStore::shared(), clock);
    tray->launch(links);
    const int status = application.exec();
    // Quit: no worker outlives the event loop unnoticed, and none holds the exit up for long.
    core::Workers::shutdown(std::chrono::milliseconds(500));
    return status;
}

TrayApplication::TrayApplication(core::SettingsStore& settings, std::shared_ptr<QtClock> clock)
    : settings_(settings),
      hub_(NotificationHub::shared()),
      paths_(core::SystemPaths::forCurrentUser()),
      clock_(std::move(clock)),
      version_(CommandLineModes::runningVersion()),
      packagesAndRules_(makePackagesAndRulesServices(paths_, ownBundleIdentifier,
                                                     [this] {
                                                         auto* desktop = input_.get();
                                                         return desktop ? desktop->runningApplications()
                                                                        : std::vector<core::RunningApplication>{};
                                                     })),
      preferences_(PreferencesServices{
          .settings = settings_,
          .hub = hub_,
          .clock = clock_,
          .actions = &catalogueActions,
          .ai = &AIServiceManager::shared(),
          // The members below are made after the Settings window's assembly, which reads them
          // only once the window shows.
          .login = &login_,
          .permissions = [this] { return permissions_; },
          .updates = [this] { return updates_.get(); },
          .openURL = [this](const core::URL& url) { opener_->openInBackground(url); },
          .logDirectory = RotatingFileLogSink::defaultLogDirectory(paths_),
          .temporaryDirectory = paths_.temporaryDirectory,
          .locateApplication = &installedDesktopEntry,
          .extensionsDirectory = paths_.extensionsDirectory,
          .customIconsDirectory = paths_.customIconsDirectory,
          .customizations = &core::ActionCustomizationManager::shared(),
          .extensions = &core::ExtensionManager::shared(),
          .observeCatalogue = &observeCatalogue,
          .iconCatalogue = [] { return &UnifiedIconProvider::shared(); },
          .customIcons = [this] { return customIcons_.get(); },
          .hotkeys = [this] { return sessionInput_.shortcuts(); },
          .optionStore = [] { return &ActionCatalogue::shared().options(); },
          .packagesAndRules = packagesAndRules_.get(),
          .catalogue = std::make_shared<const CatalogueServices>(CatalogueServices{
              .coordinator = [this] { return catalogueLoaded_ ? &ActionCatalogue::shared().coordinator() : nullptr; },
              .observeLoaded =
                  [this](std::function<void()> loaded) {
                      return catalogueDidLoad_.subscribe([loaded = std::move(loaded)](const auto&) { loaded(); });
                  },
              .customizations = core::ActionCustomizationManager::shared(),
              .bindings = core::ActionBindingStore::shared(),
              .extensions = core::ExtensionManager::shared(),
              .extensionsDirectory = paths_.extensionsDirectory,
              .customIconsDirectory = paths_.customIconsDirectory,
              .customIcons = [this] { return customIcons_.get(); },
          }),
      }),
      menuActions_([this] { return updates_.get(); }, preferences_),
      sessionInput_(settings_),
      coreInstallations_([clipboard = factoryClipboard_] {
          // The runner and the factory's actions hold the input library's clipboard.
          core::CustomActionJSRunnerRegistry::setRunner(nullptr);
          core::ExtensionManager::shared().setActionFactory(nullptr);
          clipboard->reset();
      }),
      rules_(loadedRules(paths_)),
      statusBar_(makeStatusMenu(), paths_.customIconsDirectory, popupAssembly_.menuTracking()),
      loginItem_(XdgAutostartLoginItem::defaultEntryFile(), ProgramLocation::current().executable),
      login_(loginItem_, settings_),
      opener_(std::make_shared<XdgURLOpener>()),
      router_(settings_, &QtConfirmationAlert::ask, [opener = opener_](const core::URL& url) { opener->openInBackground(url); },
              &DBusSettingsBroadcast::post, clock_, std::make_shared<HubSideEffects>(hub_, login_)),
      linkQueue_(router_),
      prewarmWorkers_(std::make_shared<core::StandingWorkers>("Prewarm", "Completions")),
      replies_([this] {
          if (updates_) updates_->checkForUpdates();
      }) {
    router_.configure([this] { showPreferences(); });
}

TrayApplication::~TrayApplication() = default;

void TrayApplication::launch(const std::vector<std::string>& links) {
    // The rest opens the input library (a dozen X connections and the accessibility bus) and
    // the launch scenario's windows: none of it may hold the icon's first paint up.
    statusBar_.whenIconDrawn([this, links] { launchAfterIcon(links); });
}

void TrayApplication::launchAfterIcon(const std::vector<std::string>& links) {
    permissions_ = PermissionManager::create(input_.accessibilityTrust(), clock_, &observeActivation, hub_);
    PermissionManager::installShared(permissions_);
    // The login item and the link handler start this launcher where it is installed.
    const auto location = ProgramLocation::current();
    XdgLinkHandlerEntry linkHandler(XdgLinkHandlerEntry::defaultEntryFile(), location.executable);
    followProgramLocation(location, loginItem_, linkHandler);
    firstRun_ = makeFirstRun();
    shell_.emplace(shellServices());
    shell_->launch();
    linkQueue_.add(links);
    core::MainQueue::post([this] { followDesktop(); });
}

void TrayApplication::openForwardedLinks(const std::vector<std::string>& links) { linkQueue_.add(links); }

void TrayApplication::showPreferences() { preferences_.present(); }

core::RuleEngine& TrayApplication::loadedRules(const core::SystemPaths& paths) {
    auto& rules = core::RuleEngine::shared();
    // A new user has no rules file yet; that is not a failure worth a log line.
    if (std::error_code error; std::filesystem::exists(paths.rulesFile, error)) rules.loadRules(paths.rulesFile);
    return rules;
}

std::unique_ptr<StatusMenu> TrayApplication::makeStatusMenu() {
    return std::make_unique<StatusMenu>(StatusMenu::Collaborators{
        settings_, hub_, rules_, paths_.rulesFile, clock_, input_, ownBundleIdentifier, menuActions_, &catalogueRows,
        // Read at each opening.
        [this] { return updateState(); }});
}

UpdateState TrayApplication::updateState() const {
    if (!updates_) return UpdateState{};
    return UpdateState{updates_->availableUpdateVersion().get(), updates_->isUpdateStagedForQuitInstall().get(),
                       updates_->canCheckForUpdates().get()};
}

AppShell::Services TrayApplication::shellServices() {
    return AppShell::Services{
        settings_,
        paths_,
        hub_,
        clock_,
        permissions_,
        {version_.first, version_.second},
        std::bind_front(&TrayApplication::makeResultHandler, this),
        std::bind_front(&TrayApplication::makePopup, this),
        std::bind_front(&TrayApplication::makeSelectionMonitor, this),
        std::bind_front(&TrayApplication::setupHotkeys, this),
        firstRun_,
        std::bind_front(&TrayApplication::showPreferences, this),
        std::bind_front(&TrayApplication::runStartUpTask, this),
        std::bind_front(&TrayApplication::runInBackground, this),
    };
}

std::shared_ptr<FirstRunAssembly> TrayApplication::makeFirstRun() {
    if (isTestHost()) return nullptr;
    return std::make_shared<FirstRunAssembly>(FirstRunAssembly::Services{
        .settings = settings_,
        .hub = hub_,
        .permissions = permissions_,
        .clock = clock_,
        .appearance = DesktopAppearance::shared(),
        .version = version_.first,
        .build = version_.second,
        .bundleIdentifier = ownBundleIdentifier,
        .trayIconFrame = [this] { return statusBar_.statusItemButtonFrame(); },
    });
}

void TrayApplication::makeResultHandler() {
    auto* desktop = input_.get();
    // Made here, on the main thread: the handler's workers only post through it.
    auto* center = &notificationCenter();
    resultHandler_ = std::make_shared<DefaultActionResultHandler>(DefaultActionResultHandler::Ports{
        .settings = settings_,
        .clipboard = desktop ? desktop->clipboard() : nullptr,
        .keyPoster = desktop ? desktop->keyPoster() : nullptr,
        .replace = {},
        .activate = [desktop](const core::RunningApplication& target) { return desktop && desktop->activate(target); },
        .frontmost = [desktop]() -> std::optional<core::RunningApplication> {
            return desktop ? desktop->frontmost().frontmost() : std::nullopt;
        },
        .urlOpener = opener_,
        .launchApplication = &GioAppLauncher::launch,
        .postNotification = [center](const UserNotificationRequest& request) { center->add(request); },
        .dictionaryLookup = DictionaryLookupFactory::systemLookup(),
        .pngData = &QtImageConverter::pngData,
        .clock = clock_,
        .temporaryDirectory = paths_.temporaryDirectory,
        .ownBundleIdentifier = ownBundleIdentifier,
    });
}

PopupSlot TrayApplication::makePopup() {
    auto* desktop = input_.get();
    PopupAssembly::Session session{.desktop = desktop};
    if (desktop) {
        session.setPaletteRowsActive = [this](bool active) { sessionInput_.setPaletteRowsActive(active); };
        session.preparePasteProbe = [this](const gleaner::RunningApplication& application,
                                           const core::AppPolicyContext& policy) {
            return sessionInput_.preparePasteProbe(application, policy);
        };
    }
    return PopupSlot(popupAssembly_.make(settings_, AIServiceManager::shared(), clock_, std::move(session), resultHandler_));
}

std::shared_ptr<core::SelectionMonitoring> TrayApplication::makeSelectionMonitor() {
    auto* desktop = input_.get();
    if (!desktop) return nullptr;
    return sessionInput_.makeSelectionMonitor(*desktop, SessionInput::Options{
        .doubleClickInterval = static_cast<std::uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
        .accessibilityGranted = [permissions = permissions_] { return permissions->isAccessibilityGranted(); },
        .screens = &currentScreenAreas,
        .isSuppressedForApp = std::bind_front(&TrayApplication::isSuppressedForApp, this),
        .prewarm = std::bind_front(&TrayApplication::prewarm, this),
        .awaitPrewarmed = &awaitPrewarmedInlineResults,
    });
}

void TrayApplication::setupHotkeys(std::weak_ptr<PopupControlling> popup,
                                   const std::shared_ptr<core::SelectionMonitoring>& monitor) {
    // Until the popup exists the hotkeys are grabbed and find no popup to show.
    if (auto* desktop = input_.get()) sessionInput_.setupHotkeys(*desktop, &publishedActions(), std::move(popup), monitor);
}

bool TrayApplication::isSuppressedForApp(const std::optional<std::string>& bundleIdentifier) const {
    return shell_ && shell_->isSuppressedForApp(bundleIdentifier);
}

void TrayApplication::prewarm(const core::SelectionContext& selection) {
    prewarmInlineResults(selection);
    // On the workers the action was given.
    if (completion_) completion_->prewarm(selection.text);
}

void TrayApplication::runInBackground(std::function<void()> work) { shellWorkers_.start("Shell task", std::move(work)); }

void TrayApplication::followDesktop() {
    DesktopAppearance::shared().followPortal(QDBusConnection::sessionBus());
    if (auto* desktop = input_.get()) {
        DesktopAppearance::shared().followCompositor(desktop->windowLayer().compositorPresent());
        statusBar_.model().followActivations(desktop->workspace());
    }
}

DBusUserNotificationCenter& TrayApplication::notificationCenter() {
    if (!notifications_) {
        notifications_ = std::make_unique<DBusUserNotificationCenter>();
        notifications_->setActivationHandler([this](const auto& userInfo) { replies_.didReceive(userInfo); });
    }
    return *notifications_;
}

void TrayApplication::runUpdateCheck(std::function<void()> work) {
    updateWorkers_.start("Update check", std::move(work));
}

// The start-up task is made when it runs, from the main queue after the launch: nothing of it
// delays the icon.
void TrayApplication::runStartUpTask() {
    // The updater starts only with the signing key this build carries (the manager decides).
    const auto configuration = AppUpdateManager::Configuration::forThisBuild();
    feedUpdater_ = std::make_unique<FeedUpdater>(
        AppcastFeedReader(AppcastFeedReader::decodePublicKey(configuration.signingKey).value_or(std::string())),
        version_.first, &fetchFeed, std::bind_front(&TrayApplication::runUpdateCheck, this), &runLater);
    updates_ = std::make_unique<AppUpdateManager>(settings_, *feedUpdater_, notificationCenter(), configuration, &runLater);
    if (!updates_->plan().startUpdater) {
        core::Log::updates().info("The update checker does not run: this build carries no signing key");
    }
    customIcons_ = std::make_unique<CustomIconManager>(paths_.customIconsDirectory, &QtImageProbe::decodesAsImage);
    startUp_ = std::make_unique<StartUpTask>(StartUpTask::Steps{
        .extensions = core::ExtensionManager::shared(),
        .makeCatalogue = &makeCatalogue,
        .ai = AIServiceManager::shared(),
        .notifications = [this]() -> UserNotificationCenter* { return &notificationCenter(); },
        .installActionFactory = std::bind_front(&TrayApplication::installActionFactory, this),
        .installJavaScriptRunner = std::bind_front(&TrayApplication::installJavaScriptRunner, this),
        .registerBuiltinActions = std::bind_front(&TrayApplication::registerBuiltinActions, this),
        .startExtensionsWatcher = std::bind_front(&TrayApplication::startExtensionsWatcher, this),
    });
    startUp_->run([this] {
        catalogueLoaded_ = true;
        catalogueDidLoad_.send({});
    });
}

void TrayApplication::installActionFactory(ActionCatalogue& catalogue) {
    auto* desktop = input_.get();
    *factoryClipboard_ = desktop ? desktop->clipboard() : nullptr;
    core::ExtensionManager::shared().setActionFactory(std::make_shared<DefaultActionFactory>(DefaultActionFactory::Services{
        .optionStore = catalogue.optionStore(),
        .javaScript = {.paths = paths_, .clipboard = [clipboard = factoryClipboard_] { return *clipboard; }},
        .customActions = catalogue.customActionServices(),
    }));
}

void TrayApplication::installJavaScriptRunner() {
    // Taken here, on the main thread; runs read it from their workers.
    auto* desktop = input_.get();
    auto clipboard = desktop ? desktop->clipboard() : nullptr;
    core::CustomActionJSRunnerRegistry::setRunner(std::make_shared<DefaultCustomActionJSRunner>(
        JavaScriptRunServices{.paths = paths_, .clipboard = [clipboard] { return clipboard; }}));
}

void TrayApplication::registerBuiltinActions(core::ActionCoordinator& coordinator) {
    // The catalogue keeps the action after the shell has gone; the workers go with the shell.
    auto background = [weak = std::weak_ptr<core::StandingWorkers>(prewarmWorkers_)](std::function<void()> job) {
        const auto workers = weak.lock();
        if (!workers) return false;
        try {
            workers->run(std::move(job));
            return true;
        } catch (const std::system_error&) {
            return false;  // no thread to spare: the caller looks up itself
        }
    };
    completion_ = BuiltinActionSet::registerAll(coordinator, {std::make_shared<DBusFileManager>(), nullptr, background});
    // The tray shows already: the dictionary is read now rather than while a word's bar waits.
    if (completion_) completion_->readAhead();
}

void TrayApplication::startExtensionsWatcher() {
    extensionsWatcher_ = std::make_unique<ExtensionsDirectoryWatcher>([folder = paths_.extensionsDirectory](
                                                                          std::function<void()> done) {
        core::ExtensionManager::shared().loadExtensions(folder, std::move(done));
    });
    extensionsWatcher_->start(paths_.extensionsDirectory, 1.0);
}

}  // namespace app

int velloq_run_app(int argc, char** argv) { return app::TrayApplication::run(argc, argv); }
