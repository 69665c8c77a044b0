/*
 * Takes the application through its launch work once, on the main thread. The trust-change
 * callback is set first, then the shared catalogue is installed and loaded, and the remaining
 * steps run inside the load's own callback. The callbacks capture `this` beside a weak pointer to
 * `alive_` and test it before touching the task, so one that fires after the task is destroyed
 * does nothing. A tampered extension goes from that callback through a log line and a later turn
 * of the main queue to a desktop notice, which is sent only with the user's authorization.
 */
#include "QuorinAction/Shell/StartUpTask.hpp"

#include <tuple>

#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/AI/AIActionSync.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"
#include "QuorinAction/Updates/Updater.hpp"

namespace app {

StartUpTask::StartUpTask(Steps steps) : s_(std::move(steps)) {}

StartUpTask::~StartUpTask() = default;

void StartUpTask::run(std::function<void()> done) {
    core::MainQueue::assertMainThread("StartUpTask");
    // A second call returns here, and its `done` is dropped without being called.
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;

    // Set before the load below, so that a change found while the catalogue loads already has a
    // receiver.
    s_.extensions.setOnTrustChange([this, alive](const core::ExtensionTrustChange& change) {
        if (!alive.lock()) return;
        std::visit(core::Overloaded{
                       [](const core::ExtensionTrustChange::NewPackage&) {},
                       [this](const core::ExtensionTrustChange::Tampered& tampered) {
                           notifyExtensionTurnedOff(tampered.name);
                       },
                   },
                   change.value);
    });

    // Installed before `shared()` is called, so the reference used from here on is to the new
    // catalogue.
    if (s_.makeCatalogue) ActionCatalogue::installShared(s_.makeCatalogue());
    auto& catalogue = ActionCatalogue::shared();
    if (s_.installActionFactory) s_.installActionFactory(catalogue);
    if (s_.installJavaScriptRunner) s_.installJavaScriptRunner();
    // The catalogue keeps the callback as long as it lives, which is the whole process.
    catalogue.load([this, alive, &catalogue, done = std::move(done)] {
        // When the task is gone, `done` is not called either.
        if (!alive.lock()) return;
        if (s_.registerBuiltinActions) s_.registerBuiltinActions(catalogue.coordinator());
        aiActionSync_ = AIActionSync::make(catalogue.coordinator(), s_.ai);
        if (s_.startExtensionsWatcher) s_.startExtensionsWatcher();
        core::Log::shell().info("Start-up task finished: {} actions in the catalogue",
                                core::pub(catalogue.coordinator().actions().size()));
        if (done) done();
    });
}

std::pair<std::string, std::string> StartUpTask::extensionTurnedOffText(const std::string& name) {
    auto body = core::L("“%@” was turned off because its files changed after you turned it on. Review it in "
                        "Settings › Extensions.");
    // The name comes from the package; the body is markup.
    if (const auto at = body.find("%@"); at != std::string::npos) {
        // Replaces the two characters of the placeholder. A translation without it keeps its text
        // and merely lacks the name.
        body.replace(at, 2, AppUpdateManager::escapeMarkup(name));
    }
    return {core::L("Extension turned off"), std::move(body)};
}

void StartUpTask::notifyExtensionTurnedOff(const std::string& name) {
    core::Log::extensions().notice("Extension turned off after its files changed: {}", core::pub(name));
    // Not inside the load that found the change: on a later turn of the main queue.
    core::MainQueue::post([this, alive = std::weak_ptr<bool>(alive_), name] {
        if (alive.lock()) postExtensionTurnedOffNotice(name);
    });
}

void StartUpTask::postExtensionTurnedOffNotice(const std::string& name) {
    auto* center = s_.notifications ? s_.notifications() : nullptr;
    if (!center) return;
    auto status = center->authorizationStatus();
    // The user is asked only while undecided; an earlier refusal falls through to the check below
    // without a new request.
    if (status == UserNotificationCenter::Authorization::notDetermined) {
        try {
            status = center->requestAuthorization() ? UserNotificationCenter::Authorization::authorized
                                                    : UserNotificationCenter::Authorization::denied;
        } catch (const std::exception&) {
            return;  // a failed request counts as refused
        }
    }
    if (status != UserNotificationCenter::Authorization::authorized) return;
    UserNotificationRequest request;
    request.identifier = core::makeUUID();
    std::tie(request.title, request.body) = extensionTurnedOffText(name);
    try {
        center->add(request);
    } catch (const std::exception&) {
        // The notice is a courtesy: the log line above already says what happened.
    }
}

}  // namespace app
