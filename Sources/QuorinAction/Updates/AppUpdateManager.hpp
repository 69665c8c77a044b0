#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/Settings/UpdateChannel.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Updates/Updater.hpp"

namespace app {

/// The application's one gateway to its updater: keeps the four update settings and the
/// updater in step, picks the feed by channel, mirrors the update state into observable values
/// and posts a notice when an update is found or staged. It never installs anything itself.
/// Main thread.
class AppUpdateManager final : public UpdaterDelegate {
  public:
    /// Runs `work` on the main thread after `delay`.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    static constexpr const char* defaultFeedURL = "https://updates.marwenhale.com/action-appcast.xml";
    static constexpr const char* betaFeedURL = "https://updates.marwenhale.com/action-appcast-beta.xml";
    static constexpr const char* updateNotificationCategory = "VELLOQ_UPDATE_CATEGORY";
    /// The updater's name in log lines.
    static constexpr const char* updaterName = "Update checker";
    static constexpr std::chrono::seconds backgroundCheckDelay{5};

    struct Configuration {
        /// The Base64 Ed25519 verifying key the build carries; empty when it carries none.
        std::string signingKey;
        /// A feed the build names for the stable channel in place of `defaultFeedURL`.
        std::optional<std::string> feedURLOverride;
        bool isRunningTests = false;

        /// What this build carries (set when the release is built).
        static Configuration forThisBuild();
    };

    struct LaunchPlan {
        bool startUpdater;
        bool scheduleBackgroundCheck;
        bool operator==(const LaunchPlan&) const = default;
    };

    /// The collaborators are borrowed and must outlive the manager.
    AppUpdateManager(core::SettingsStore& settings, Updater& updater, UserNotificationCenter& notifications,
                     Configuration configuration, Scheduler scheduler);
    ~AppUpdateManager() override;
    AppUpdateManager(const AppUpdateManager&) = delete;
    AppUpdateManager& operator=(const AppUpdateManager&) = delete;

    static bool hasSigningKey(const std::string& signingKey);
    static bool shouldStartUpdater(bool hasSigningKey, bool isRunningTests);
    static LaunchPlan launchPlan(bool automaticallyChecks, bool canStartUpdater);

    const core::Published<std::optional<std::string>>& availableUpdateVersion() const { return availableUpdateVersion_; }
    const core::Published<std::optional<std::string>>& availableUpdateReleaseNotes() const {
        return availableUpdateReleaseNotes_;
    }
    const core::Published<bool>& isUpdateStagedForQuitInstall() const { return isUpdateStagedForQuitInstall_; }
    const core::Published<bool>& canCheckForUpdates() const { return canCheckForUpdates_; }
    const core::Published<bool>& automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    const core::Published<bool>& automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_; }
    const core::Published<bool>& notifyOnUpdate() const { return notifyOnUpdate_; }
    const core::Published<core::UpdateChannel>& updateChannel() const { return updateChannel_; }
    const LaunchPlan& plan() const { return plan_; }

    /// Each writes its setting and the updater (also when unchanged); automatic downloads
    /// need automatic checks, so either setter may change the other.
    void setAutomaticallyChecksForUpdates(bool value);
    void setAutomaticallyDownloadsUpdates(bool value);
    void setNotifyOnUpdate(bool value);
    /// A real change stores the channel, resets the update cycle and logs; the same channel
    /// does nothing.
    void setUpdateChannel(core::UpdateChannel channel);

    void checkForUpdates();
    void installUpdateNow();
    void installUpdateOnQuit();
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const;
    std::string currentFeedURL() const;
    std::set<std::string> allowedChannelNames() const;
    void setAvailableUpdateVersionForTesting(std::optional<std::string> version, std::optional<std::string> releaseNotes,
                                             bool isStagedForQuit);

    // UpdaterDelegate
    std::string feedURL() override { return currentFeedURL(); }
    std::set<std::string> allowedChannels() override { return allowedChannelNames(); }
    void didFindValidUpdate(const AppcastItem& item) override;
    void didNotFindUpdate(const std::optional<std::string>& error) override;
    void willInstallUpdate(const AppcastItem& item) override;
    void didStageUpdate(const AppcastItem& item, std::function<void()> installNow) override;
    void didAbort(const std::string& error) override;

    /// The markup-safe form of outside text.
    static std::string escapeMarkup(std::string_view text);

  private:
    void clearAvailableUpdate();
    void postUpdateNotification(const std::string& version, bool isReadyToInstall);
    void deliverNotification(const std::string& version, bool isReadyToInstall);

    core::SettingsStore& settings_;
    Updater& updater_;
    UserNotificationCenter& notifications_;
    Configuration configuration_;
    Scheduler scheduler_;
    core::Published<std::optional<std::string>> availableUpdateVersion_;
    core::Published<std::optional<std::string>> availableUpdateReleaseNotes_;
    core::Published<bool> isUpdateStagedForQuitInstall_{false};
    core::Published<bool> canCheckForUpdates_{false};
    core::Published<bool> automaticallyChecksForUpdates_;
    core::Published<bool> automaticallyDownloadsUpdates_;
    core::Published<bool> notifyOnUpdate_;
    core::Published<core::UpdateChannel> updateChannel_;
    std::function<void()> immediateInstallationBlock_;
    core::Subscription canCheckSubscription_;
    std::optional<std::string> lastNotifiedVersion_;
    LaunchPlan plan_{false, false};
    /// Expires with the manager, so scheduled work and posted tasks end quietly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
