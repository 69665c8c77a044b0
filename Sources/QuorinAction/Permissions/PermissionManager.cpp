/*
 * Tracks whether accessibility is granted and tells the hub when that flips. Repeating timers, a
 * change watch and activation callbacks all lead to checkStatus on the main thread, which compares
 * a fresh query with the stored state. Tokens keep the fast polling alive while at least one is
 * open; background detection runs independently of them. Timers, callbacks and tokens hold the
 * manager weakly, so none of them prolongs its life.
 */
#include "QuorinAction/Permissions/PermissionManager.hpp"

#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"

namespace app {

namespace {
// Null until installShared fills it, so shared() can return null before then.
std::shared_ptr<PermissionManager>& sharedManager() {
    static std::shared_ptr<PermissionManager> manager;
    return manager;
}
}  // namespace

std::string AccessibilityStatus::unsupportedSessionExplanation() {
    return core::L("Velloq needs an X11 session: a Wayland session does not let it read other applications' "
                   "selections. Log in with an X11 session to use it.");
}

AccessibilityMonitoringToken::AccessibilityMonitoringToken(std::weak_ptr<PermissionManager> manager)
    : manager_(std::move(manager)) {}

AccessibilityMonitoringToken::~AccessibilityMonitoringToken() {
    // After an explicit end() there is nothing left to undo.
    if (!markEnded()) return;
    // A token may be released on any thread: the manager hears of it on the main thread.
    if (manager_.expired()) return;
    // The block copies the id and the weak pointer because the token is gone by the time it runs.
    core::MainQueue::post([manager = manager_, id = id_] {
        if (auto strong = manager.lock()) strong->endMonitoring(id);
    });
}

// The lock lets exactly one caller see true, so end() and the destructor never both remove the id.
bool AccessibilityMonitoringToken::markEnded() {
    std::lock_guard guard(lock_);
    if (isEnded_) return false;
    isEnded_ = true;
    return true;
}

// Calls the manager directly instead of posting, so it belongs on the main thread: the token set
// has no lock.
void AccessibilityMonitoringToken::end() {
    if (!markEnded()) return;
    if (auto manager = manager_.lock()) manager->endMonitoring(id_);
}

PermissionManager::PermissionManager(std::shared_ptr<AccessibilityTrust> trust, std::shared_ptr<core::Clock> timers,
                                     ActivationObserver observeActivation, NotificationHub& hub)
    : trust_(std::move(trust)), timers_(std::move(timers)), observeActivation_(std::move(observeActivation)), hub_(hub) {
    // The first state is stored without a post to the hub; observers hear only of later changes.
    const auto status = trust_->query();
    granted_.set(status.granted);
    reason_ = status.reason;
    // A tray that watches nothing must say so: the user has no other sign of it.
    if (!status.granted) logStatus(status);
}

void PermissionManager::logStatus(const AccessibilityStatus& status) {
    if (status.granted) {
        core::Log::permissions().notice("Accessibility is on: selections are watched");
        return;
    }
    const auto reason = status.reason.empty() ? std::string("the session does not allow it") : status.reason;
    if (status.advice.empty()) {
        core::Log::permissions().notice("Selections are not watched: {}", core::pub(reason));
    } else {
        core::Log::permissions().notice("Selections are not watched: {}. {}", core::pub(reason), core::pub(status.advice));
    }
}

std::shared_ptr<PermissionManager> PermissionManager::create(std::shared_ptr<AccessibilityTrust> trust,
                                                             std::shared_ptr<core::Clock> timers,
                                                             ActivationObserver observeActivation, NotificationHub& hub) {
    return std::shared_ptr<PermissionManager>(
        new PermissionManager(std::move(trust), std::move(timers), std::move(observeActivation), hub));
}

std::shared_ptr<PermissionManager> PermissionManager::shared() { return sharedManager(); }

void PermissionManager::installShared(std::shared_ptr<PermissionManager> manager) { sharedManager() = std::move(manager); }

void PermissionManager::checkStatus() {
    core::MainQueue::assertMainThread("PermissionManager");
    const auto status = trust_->query();
    // Compared before reason_ is overwritten, or the change would be lost.
    const bool reasonChanged = status.reason != reason_;
    reason_ = status.reason;
    if (status.granted == granted_.get()) {
        // Still missing, but for another reason: what to do has changed with it.
        if (!status.granted && reasonChanged) logStatus(status);
        return;
    }
    // Stored before the post, because observers run synchronously and may read the state back.
    granted_.set(status.granted);
    logStatus(status);
    hub_.accessibilityChanged.post(status.granted);
}

std::unique_ptr<AccessibilityMonitoringToken> PermissionManager::beginMonitoring() {
    core::MainQueue::assertMainThread("PermissionManager");
    std::unique_ptr<AccessibilityMonitoringToken> token(new AccessibilityMonitoringToken(weak_from_this()));
    // Registered before polling is considered, which refuses to start while the set is empty.
    interestedTokens_.insert(token->id());
    checkStatus();
    startInteractivePollingIfNeeded();
    return token;
}

void PermissionManager::endMonitoring(const std::string& id) {
    // An unknown or already removed id changes nothing. With two tokens open, ending one leaves
    // the timer running; ending the second stops it.
    if (interestedTokens_.erase(id) == 0) return;
    if (interestedTokens_.empty()) interactiveTask_.reset();
}

std::unique_ptr<core::TimerHandle> PermissionManager::poll(core::Clock::Duration interval, core::Clock::Duration tolerance) {
    // The manager owns the timer handle, so a strong capture here would form a cycle.
    return timers_->schedule(interval, tolerance, true, [weak = weak_from_this()] {
        if (auto manager = weak.lock()) manager->checkStatus();
    });
}

void PermissionManager::startInteractivePollingIfNeeded() {
    if (interactiveTask_ || interestedTokens_.empty()) return;
    // The tolerance is a tenth of the interval: 1000 ticks would allow 100.
    interactiveTask_ = poll(interactiveInterval, interactiveInterval / 10);
}

void PermissionManager::setBackgroundDetection(bool enabled) {
    core::MainQueue::assertMainThread("PermissionManager");
    if (!enabled) {
        backgroundTask_.reset();
        changeWatch_.reset();
        activationObserver_.reset();
        return;
    }
    // Either one being set means detection is already on, so enabling twice adds no second timer
    // or observer.
    if (backgroundTask_ || changeWatch_) return;
    // A session that reports its changes costs no wake-up while nothing changes.
    changeWatch_ = trust_->watchChanges([weak = weak_from_this()] {
        // checkStatus asserts the main thread, so the report is passed on through the main queue.
        core::MainQueue::post([weak] {
            if (auto manager = weak.lock()) manager->checkStatus();
        });
    });
    // Without a watch, slower polling takes its place, so only one of the two is held at a time.
    if (!changeWatch_) {
        backgroundTask_ = poll(backgroundInterval, backgroundInterval / 5);
    } else {
        // A change reported before the watch began is not reported again: ask once now.
        core::MainQueue::post([weak = weak_from_this()] {
            if (auto manager = weak.lock()) manager->checkStatus();
        });
    }
    if (observeActivation_) {
        activationObserver_ = observeActivation_([weak = weak_from_this()] {
            core::MainQueue::post([weak] {
                if (auto manager = weak.lock()) manager->checkStatus();
            });
        });
    }
}

void PermissionManager::followUpAfterRequest() {
    requestFollowUpTask_.reset();
    // A repeated request ends the previous token and starts the follow-up period afresh.
    if (requestFollowUpToken_) requestFollowUpToken_->end();
    requestFollowUpToken_ = beginMonitoring();
    const auto* token = requestFollowUpToken_.get();
    requestFollowUpTask_ = timers_->schedule(requestFollowUp, core::Clock::Duration{0}, false, [weak = weak_from_this(), token] {
        auto manager = weak.lock();
        // The raw pointer is only compared, never dereferenced: a callback from an earlier request
        // finds a different token and leaves the newer one alone.
        if (!manager || manager->requestFollowUpToken_.get() != token) return;
        manager->requestFollowUpToken_->end();
        manager->requestFollowUpToken_.reset();
        manager->requestFollowUpTask_.reset();
    });
}

std::string PermissionManager::requestAccessibilityPermission(bool /*proactivelyResetStaleEntry*/) {
    core::MainQueue::assertMainThread("PermissionManager");
    // Polling is under way before the request is made, so an answer given later is noticed.
    followUpAfterRequest();
    auto explanation = trust_->request();
    core::Log::permissions().notice("Accessibility requested: {}", core::pub(explanation));
    // Picks up a grant that took effect during the request without waiting for the next poll.
    checkStatus();
    return explanation;
}

void AccessibilityMonitoringLease::begin() {
    // A lease holds one token at most; beginning again while it is held does nothing.
    if (token_) return;
    token_ = manager_->beginMonitoring();
}

void AccessibilityMonitoringLease::end() {
    // Ending explicitly removes the id at once; the destructor run by the reset then finds the
    // token ended and posts nothing.
    if (token_) token_->end();
    token_.reset();
}

}  // namespace app
