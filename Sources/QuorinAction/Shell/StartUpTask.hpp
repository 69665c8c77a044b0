#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Extensions/ExtensionManager.hpp"

namespace app {

class ActionCatalogue;
class AIActionSync;
class AIServiceManager;
class UserNotificationCenter;

/// The tray application's start-up task, which the shell queues after its launch steps. In this
/// order: the notice for an extension turned off because its files changed; the catalogue,
/// installed as the process's one with the keyring behind its secret options, with the action
/// factory and the JavaScript runner in place before it loads; once it has loaded, the
/// application's own built-in actions, the AI preset actions and the extensions-folder watcher.
/// The slots of subsystems this build does not have yet are empty and skipped.
///
/// Main thread only. Callbacks handed out hold the task weakly.
class StartUpTask final {
public:
    struct Steps {
        core::ExtensionManager& extensions;
        /// The process's catalogue, with the session keyring behind its secret option store;
        /// installed with `ActionCatalogue::installShared`.
        std::function<std::unique_ptr<ActionCatalogue>()> makeCatalogue;
        AIServiceManager& ai;
        /// The desktop's notification centre, made when the first notice is shown; none or
        /// null: notices are only logged.
        std::function<UserNotificationCenter*()> notifications;

        // Slots, empty until their subsystems exist, in the order they run.
        /// The extension action factory over the catalogue's secret option store; before the load.
        std::function<void(ActionCatalogue&)> installActionFactory;
        /// The custom-action JavaScript runner in Core's runner registry; before the load.
        std::function<void()> installJavaScriptRunner;
        /// Open link, reveal in the file manager, translate and word completion, in this order;
        /// after the load.
        std::function<void(core::ActionCoordinator&)> registerBuiltinActions;
        /// The watcher of the extensions folder, polling once a second; last.
        std::function<void()> startExtensionsWatcher;
    };

    explicit StartUpTask(Steps steps);
    ~StartUpTask();
    StartUpTask(const StartUpTask&) = delete;
    StartUpTask& operator=(const StartUpTask&) = delete;

    /// Runs the steps once; `done` runs on the main thread after the last one.
    void run(std::function<void()> done = {});

    /// The AI preset actions' synchroniser, kept as long as the task; null until the catalogue
    /// has loaded.
    const std::shared_ptr<AIActionSync>& aiActionSync() const { return aiActionSync_; }

    /// The notice's title and body (markup, the name escaped).
    static std::pair<std::string, std::string> extensionTurnedOffText(const std::string& name);

private:
    void notifyExtensionTurnedOff(const std::string& name);
    void postExtensionTurnedOffNotice(const std::string& name);

    Steps s_;
    std::shared_ptr<AIActionSync> aiActionSync_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
