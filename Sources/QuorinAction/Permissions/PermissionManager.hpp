#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Core/System/Subject.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/Platform/AccessibilityTrust.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "Core/System/Clock.hpp"

namespace app {

/// Registers a handler for "the application became active"; the subscription ends it.
using ActivationObserver = std::function<core::Subscription(std::function<void()>)>;

class PermissionManager;

/// One registered interest in fast polling. `end()` or releasing the token unregisters it once.
class AccessibilityMonitoringToken {
public:
    ~AccessibilityMonitoringToken();
    AccessibilityMonitoringToken(const AccessibilityMonitoringToken&) = delete;
    AccessibilityMonitoringToken& operator=(const AccessibilityMonitoringToken&) = delete;

    const std::string& id() const { return id_; }
    /// Main thread. Later calls do nothing.
    void end();

private:
    friend class PermissionManager;
    explicit AccessibilityMonitoringToken(std::weak_ptr<PermissionManager> manager);
    /// Whether this call is the one that ended the token.
    bool markEnded();

    std::string id_ = core::makeUUID();
    std::weak_ptr<PermissionManager> manager_;
    std::mutex lock_;
    bool isEnded_ = false;
};

/// The one source of the accessibility permission state. It polls the session's answer fast
/// (0.5 s) while someone watches and for 120 s after a request; in the background it asks again
/// when the session reports a change (or every 5 s where it cannot) and whenever the application
/// becomes active; each change is published and
/// posted once as `accessibilityChanged`. While the permission is missing the log says why and
/// what to do, once at creation and once per change. Main thread only, except releasing a token.
class PermissionManager final : public std::enable_shared_from_this<PermissionManager> {
public:
    static constexpr core::Clock::Duration interactiveInterval{500};
    static constexpr core::Clock::Duration backgroundInterval{5000};
    static constexpr core::Clock::Duration requestFollowUp{120000};

    /// The state starts as one answer of `trust`.
    static std::shared_ptr<PermissionManager> create(std::shared_ptr<AccessibilityTrust> trust,
                                                     std::shared_ptr<core::Clock> timers, ActivationObserver observeActivation,
                                                     NotificationHub& hub);

    /// The application's manager; nullptr until `installShared`.
    static std::shared_ptr<PermissionManager> shared();
    static void installShared(std::shared_ptr<PermissionManager> manager);

    bool isAccessibilityGranted() const { return granted_.get(); }
    const core::Published<bool>& isAccessibilityGrantedPublisher() const { return granted_; }
    /// Why the permission is missing (empty when granted).
    const std::string& reason() const { return reason_; }
    /// Whether this session cannot grant it whatever the user does (a Wayland session).
    bool isUngrantable() const { return reason_ == AccessibilityStatus::unsupportedSession; }

    /// One query; on a change stores it and posts `accessibilityChanged` with the new state.
    void checkStatus();
    [[nodiscard]] std::unique_ptr<AccessibilityMonitoringToken> beginMonitoring();
    void endMonitoring(const std::string& id);
    void setBackgroundDetection(bool enabled);
    /// Switches on what the session allows and keeps polling fast for 120 s. There are no stale
    /// permission entries to reset on Linux, so the flag changes nothing. Answers the sentence
    /// for the user.
    std::string requestAccessibilityPermission(bool proactivelyResetStaleEntry);

    bool isPollingFast() const { return interactiveTask_ != nullptr; }
    bool isPollingInBackground() const { return backgroundTask_ != nullptr; }
    /// Whether background detection follows the session's change reports instead of polling.
    bool isWatchingChanges() const { return changeWatch_.has_value(); }

private:
    PermissionManager(std::shared_ptr<AccessibilityTrust> trust, std::shared_ptr<core::Clock> timers,
                      ActivationObserver observeActivation, NotificationHub& hub);
    void startInteractivePollingIfNeeded();
    void followUpAfterRequest();
    std::unique_ptr<core::TimerHandle> poll(core::Clock::Duration interval, core::Clock::Duration tolerance);
    static void logStatus(const AccessibilityStatus& status);

    std::shared_ptr<AccessibilityTrust> trust_;
    std::shared_ptr<core::Clock> timers_;
    ActivationObserver observeActivation_;
    NotificationHub& hub_;
    core::Published<bool> granted_;
    std::string reason_;
    std::set<std::string> interestedTokens_;
    std::unique_ptr<core::TimerHandle> interactiveTask_;
    std::unique_ptr<core::TimerHandle> backgroundTask_;
    std::optional<core::Subscription> activationObserver_;
    std::optional<core::Subscription> changeWatch_;
    std::unique_ptr<AccessibilityMonitoringToken> requestFollowUpToken_;
    std::unique_ptr<core::TimerHandle> requestFollowUpTask_;
};

/// The watching interest of one view: `begin` when it comes on screen, `end` when it leaves.
class AccessibilityMonitoringLease {
public:
    explicit AccessibilityMonitoringLease(std::shared_ptr<PermissionManager> manager) : manager_(std::move(manager)) {}

    void begin();
    void end();
    bool isHolding() const { return token_ != nullptr; }

private:
    std::shared_ptr<PermissionManager> manager_;
    std::unique_ptr<AccessibilityMonitoringToken> token_;
};

}  // namespace app
