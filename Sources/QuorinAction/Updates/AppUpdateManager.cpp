/*
 * Sits between the settings store, the updater and the notification center. At construction it
 * reads the stored settings, hands the check and download choices to the updater, and starts it
 * only when a usable key is present and no tests run. Setters then write the observable value, the
 * store and, where it is concerned, the updater. The updater answers through the delegate methods,
 * which publish the found or staged version and queue a notice. Work put off to a later turn holds
 * a weak reference to alive_ and does nothing once the manager is gone.
 */
#include "QuorinAction/Updates/AppUpdateManager.hpp"

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Updates/AppcastFeedReader.hpp"

namespace app {

using core::Log;
using core::pub;
using core::SettingKeys;
using core::UpdateChannel;

namespace {

// Only the exact text "beta" selects beta; an empty, misspelt or unknown stored value falls back
// to stable.
UpdateChannel channelFromSetting(const std::string& raw) {
    return raw == "beta" ? UpdateChannel::beta : UpdateChannel::stable;
}

// Replaces the first occurrence only and does not scan the inserted value again, so a version that
// itself contains the placeholder stays as it is. Text without the placeholder comes back
// unchanged.
std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

AppUpdateManager::Configuration AppUpdateManager::Configuration::forThisBuild() {
    Configuration configuration;
    configuration.signingKey = VELLOQ_UPDATE_PUBLIC_KEY;
    // An empty feed address leaves the override unset, so currentFeedURL falls back to
    // defaultFeedURL instead of returning an empty address.
    if (const std::string feed = VELLOQ_UPDATE_FEED_URL; !feed.empty()) configuration.feedURLOverride = feed;
    return configuration;
}

// The settings are read once, here, and the store is not observed afterwards. Later changes have
// to go through the setters for the observable values and the updater to follow.
AppUpdateManager::AppUpdateManager(core::SettingsStore& settings, Updater& updater,
                                   UserNotificationCenter& notifications, Configuration configuration,
                                   Scheduler scheduler)
    : settings_(settings),
      updater_(updater),
      notifications_(notifications),
      configuration_(std::move(configuration)),
      scheduler_(std::move(scheduler)),
      automaticallyChecksForUpdates_(settings.get(SettingKeys::automaticallyChecksForUpdates())),
      automaticallyDownloadsUpdates_(settings.get(SettingKeys::automaticallyDownloadsUpdates())),
      notifyOnUpdate_(settings.get(SettingKeys::notifyOnUpdate())),
      updateChannel_(channelFromSetting(settings.get(SettingKeys::updateChannel()))) {
    const bool start = shouldStartUpdater(hasSigningKey(configuration_.signingKey), configuration_.isRunningTests);
    // With a valid key, no tests and automatic checks off, the plan is {true, false}: the updater
    // runs, but no check is scheduled at launch.
    plan_ = launchPlan(automaticallyChecksForUpdates_.get(), start);
    // The delegate and both automatic choices are in place before start() below, so a started
    // updater can already ask for the feed and channels.
    updater_.setDelegate(this);
    updater_.setAutomaticallyChecksForUpdates(automaticallyChecksForUpdates_.get());
    updater_.setAutomaticallyDownloadsUpdates(automaticallyDownloadsUpdates_.get());
    std::weak_ptr<bool> alive = alive_;
    canCheckSubscription_ = updater_.canCheckForUpdates().subscribeWithCurrent([this, alive](const bool& value) {
        // The mirrored value changes in a posted task, not inside the updater's own notification.
        // canCheckForUpdates_ therefore stays false until the first such task has run. The token
        // is tested inside the task because it may still be queued when the manager is destroyed.
        core::MainQueue::post([this, alive, value] {
            if (alive.lock()) canCheckForUpdates_.set(value);
        });
    });
    if (plan_.startUpdater) updater_.start();
    if (plan_.scheduleBackgroundCheck && scheduler_) {
        scheduler_(backgroundCheckDelay, [this, alive] {
            // The setting is read again when the delay ends, since the user may have switched
            // automatic checks off in those five seconds.
            if (alive.lock() && automaticallyChecksForUpdates_.get()) updater_.checkForUpdatesInBackground();
        });
    }
}

// The updater outlives the manager, so it must let go of the delegate pointer before the manager
// disappears.
AppUpdateManager::~AppUpdateManager() { updater_.setDelegate(nullptr); }

// A non-empty key is not enough: it has to decode as the feed reader requires, so a malformed key
// keeps the updater from starting.
bool AppUpdateManager::hasSigningKey(const std::string& signingKey) {
    return AppcastFeedReader::decodePublicKey(signingKey).has_value();
}

bool AppUpdateManager::shouldStartUpdater(bool hasSigningKey, bool isRunningTests) {
    return hasSigningKey && !isRunningTests;
}

// A background check is never planned without a started updater, whatever the setting says.
AppUpdateManager::LaunchPlan AppUpdateManager::launchPlan(bool automaticallyChecks, bool canStartUpdater) {
    return {canStartUpdater, canStartUpdater && automaticallyChecks};
}

void AppUpdateManager::setAutomaticallyChecksForUpdates(bool value) {
    automaticallyChecksForUpdates_.set(value);
    settings_.set(SettingKeys::automaticallyChecksForUpdates(), value);
    updater_.setAutomaticallyChecksForUpdates(value);
    // Downloads cannot stay on without checks. The call back and forth ends after one step: with
    // both on, switching checks off stores false first, then switches downloads off, and that
    // setter calls back only for true.
    if (!value && automaticallyDownloadsUpdates_.get()) setAutomaticallyDownloadsUpdates(false);
}

void AppUpdateManager::setAutomaticallyDownloadsUpdates(bool value) {
    automaticallyDownloadsUpdates_.set(value);
    settings_.set(SettingKeys::automaticallyDownloadsUpdates(), value);
    updater_.setAutomaticallyDownloadsUpdates(value);
    // The mirror case: switching downloads on while checks are off switches checks on too, and
    // that setter calls back only for false.
    if (value && !automaticallyChecksForUpdates_.get()) setAutomaticallyChecksForUpdates(true);
}

void AppUpdateManager::setNotifyOnUpdate(bool value) {
    notifyOnUpdate_.set(value);
    settings_.set(SettingKeys::notifyOnUpdate(), value);
}

void AppUpdateManager::setUpdateChannel(UpdateChannel channel) {
    if (channel == updateChannel_.get()) return;
    updateChannel_.set(channel);
    settings_.set(SettingKeys::updateChannel(), std::string(core::toRaw(channel)));
    // Comes after the new channel is set, because currentFeedURL and allowedChannelNames read
    // updateChannel_ whenever the updater asks.
    updater_.resetUpdateCycleAfterShortDelay();
    Log::updates().info("Update channel changed to {}", pub(core::toRaw(channel)));
}

void AppUpdateManager::checkForUpdates() {
    if (!canCheckForUpdates_.get()) {
        Log::updates().info("Update check ignored: the updater cannot check right now");
        return;
    }
    updater_.checkForUpdates();
}

void AppUpdateManager::installUpdateNow() {
    // The block is present only after didStageUpdate and until clearAvailableUpdate. Without it
    // the request becomes an ordinary user check.
    if (immediateInstallationBlock_) {
        immediateInstallationBlock_();
        return;
    }
    updater_.checkForUpdates();
}

// Only raises the observable flag; neither the updater nor the stored settings are touched.
void AppUpdateManager::installUpdateOnQuit() {
    isUpdateStagedForQuitInstall_.set(true);
    Log::updates().info("User confirmed update will be applied on quit");
}

std::optional<std::chrono::system_clock::time_point> AppUpdateManager::lastUpdateCheckDate() const {
    return updater_.lastUpdateCheckDate();
}

// The override applies to the stable channel alone. With an override set, stable returns the
// override while beta still returns betaFeedURL.
std::string AppUpdateManager::currentFeedURL() const {
    if (updateChannel_.get() == UpdateChannel::beta) return betaFeedURL;
    return configuration_.feedURLOverride.value_or(defaultFeedURL);
}

std::set<std::string> AppUpdateManager::allowedChannelNames() const {
    if (updateChannel_.get() == UpdateChannel::beta) return {"beta"};
    return {};
}

void AppUpdateManager::setAvailableUpdateVersionForTesting(std::optional<std::string> version,
                                                           std::optional<std::string> releaseNotes,
                                                           bool isStagedForQuit) {
    availableUpdateVersion_.set(std::move(version));
    availableUpdateReleaseNotes_.set(std::move(releaseNotes));
    isUpdateStagedForQuitInstall_.set(isStagedForQuit);
}

// Version, notes, staged flag and install block are dropped together, so observers are not left
// with a staged flag for a version that is gone. lastNotifiedVersion_ is kept, so finding the same
// version again does not repeat its notice.
void AppUpdateManager::clearAvailableUpdate() {
    availableUpdateVersion_.set(std::nullopt);
    availableUpdateReleaseNotes_.set(std::nullopt);
    isUpdateStagedForQuitInstall_.set(false);
    immediateInstallationBlock_ = nullptr;
}

void AppUpdateManager::didFindValidUpdate(const AppcastItem& item) {
    Log::updates().info("{} found valid update: v{}", pub(updaterName), pub(item.displayVersion));
    availableUpdateVersion_.set(item.displayVersion);
    availableUpdateReleaseNotes_.set(item.description);
    if (notifyOnUpdate_.get()) postUpdateNotification(item.displayVersion, false);
}

void AppUpdateManager::didNotFindUpdate(const std::optional<std::string>& error) {
    if (error) {
        Log::updates().info("{}: no update found or up to date: {}", pub(updaterName), *error);
    } else {
        Log::updates().info("{}: no update found or up to date", pub(updaterName));
    }
    // Runs with or without an error, so an earlier offer is withdrawn in both cases.
    clearAvailableUpdate();
}

void AppUpdateManager::willInstallUpdate(const AppcastItem&) { clearAvailableUpdate(); }

void AppUpdateManager::didStageUpdate(const AppcastItem& item, std::function<void()> installNow) {
    Log::updates().info("{}: update v{} downloaded and staged for install on quit", pub(updaterName),
                        pub(item.displayVersion));
    availableUpdateVersion_.set(item.displayVersion);
    availableUpdateReleaseNotes_.set(item.description);
    isUpdateStagedForQuitInstall_.set(true);
    // Kept for installUpdateNow, which runs it in place of a new check.
    immediateInstallationBlock_ = std::move(installNow);
    if (notifyOnUpdate_.get()) postUpdateNotification(item.displayVersion, true);
}

// Leaves the published values alone: a version found earlier stays on offer after an error.
void AppUpdateManager::didAbort(const std::string& error) {
    Log::updates().error("{} update error: {}", pub(updaterName), error);
}

void AppUpdateManager::postUpdateNotification(const std::string& version, bool isReadyToInstall) {
    // A found version is announced once in a row, while a staged one always passes. Finding 2.1
    // twice and then staging it queues two notices: the first find and the staging.
    if (lastNotifiedVersion_ == version && !isReadyToInstall) return;
    lastNotifiedVersion_ = version;
    std::weak_ptr<bool> alive = alive_;
    // The version is captured by value because the caller's reference may be gone when the task
    // runs.
    core::MainQueue::post([this, alive, version, isReadyToInstall] {
        if (alive.lock()) deliverNotification(version, isReadyToInstall);
    });
}

void AppUpdateManager::deliverNotification(const std::string& version, bool isReadyToInstall) {
    auto status = notifications_.authorizationStatus();
    // Permission is asked for only when the first notice is due, and only while the user has not
    // decided. A refusal, or an error while asking, ends the delivery without a notice.
    if (status == UserNotificationCenter::Authorization::notDetermined) {
        try {
            status = notifications_.requestAuthorization() ? UserNotificationCenter::Authorization::authorized
                                                           : UserNotificationCenter::Authorization::denied;
        } catch (const std::exception& error) {
            Log::updates().error("Failed to request notification permission for update: {}", std::string(error.what()));
            return;
        }
    }
    if (status != UserNotificationCenter::Authorization::authorized) return;
    UserNotificationRequest request;
    // Found and staged notices of one version share this identifier; the title and body tell them
    // apart.
    request.identifier = "com.velloq.update.available." + version;
    // The version comes from the feed; the body is markup.
    const auto shownVersion = escapeMarkup(version);
    if (isReadyToInstall) {
        request.title = core::L("Velloq Update Ready");
        request.body = replaced(core::L("Version %@ is ready to install on quit, or click to install now."), "%@",
                                shownVersion);
    } else {
        request.title = core::L("Velloq Update Available");
        request.body = replaced(core::L("Version %@ is available. Click to install the update."), "%@", shownVersion);
    }
    request.categoryIdentifier = updateNotificationCategory;
    // Carries the version unescaped, as data rather than markup.
    request.userInfo = {{"type", "app_update"}, {"version", version}};
    try {
        notifications_.add(request);
    } catch (const std::exception& error) {
        Log::updates().error("Failed to post update notification: {}", std::string(error.what()));
    }
}

// One pass over the input, so the ampersand of an inserted entity is not escaped again. The
// reserved size is only a lower bound: three characters with one less-than sign among them come
// out as six.
std::string AppUpdateManager::escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace app
