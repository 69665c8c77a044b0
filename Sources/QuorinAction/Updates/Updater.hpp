#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "Core/System/Subject.hpp"
#include "QuorinAction/Updates/AppcastFeedReader.hpp"

namespace app {

/// What an updater tells the update manager, on the main thread.
class UpdaterDelegate {
  public:
    virtual ~UpdaterDelegate() = default;
    virtual std::string feedURL() = 0;
    virtual std::set<std::string> allowedChannels() = 0;
    virtual void didFindValidUpdate(const AppcastItem& item) = 0;
    /// `error`: why the check found nothing, when it failed.
    virtual void didNotFindUpdate(const std::optional<std::string>& error) = 0;
    virtual void willInstallUpdate(const AppcastItem& item) = 0;
    /// `installNow` installs the staged update at once and restarts.
    virtual void didStageUpdate(const AppcastItem& item, std::function<void()> installNow) = 0;
    virtual void didAbort(const std::string& error) = 0;
};

/// The engine that looks for updates. Main thread.
class Updater {
  public:
    virtual ~Updater() = default;

    /// Borrowed; set before `start`.
    virtual void setDelegate(UpdaterDelegate* delegate) = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    /// Whether a check can start now.
    virtual const core::Published<bool>& canCheckForUpdates() const = 0;
    virtual void start() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    /// A check the user asked for.
    virtual void checkForUpdates() = 0;
    /// Forget the schedule and the last result, so the next check uses the current feed.
    virtual void resetUpdateCycleAfterShortDelay() = 0;
    virtual std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const = 0;
};

/// A user notification request, as the update manager builds it.
struct UserNotificationRequest {
    std::string identifier;
    std::string title;
    /// Markup: every text from outside is escaped.
    std::string body;
    std::string categoryIdentifier;
    std::map<std::string, std::string> userInfo;
};

/// The desktop's notification service. Main thread.
class UserNotificationCenter {
  public:
    enum class Authorization { notDetermined, denied, authorized };

    virtual ~UserNotificationCenter() = default;
    virtual Authorization authorizationStatus() = 0;
    /// Whether the user allows notices; throws core::Error when the request failed.
    virtual bool requestAuthorization() = 0;
    /// Throws core::Error when the notice could not be shown.
    virtual void add(const UserNotificationRequest& request) = 0;
};

}  // namespace app
