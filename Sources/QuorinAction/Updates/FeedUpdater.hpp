#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorinAction/Updates/AppcastFeedReader.hpp"
#include "QuorinAction/Updates/Updater.hpp"

namespace app {

/// The application's own update checker: fetches the feed and its signature, has the reader
/// verify and parse them, and reports the newest release above the running version that the
/// allowed channels admit. It only tells: installing is left to the user's package manager,
/// so it never stages anything. Main thread; fetching runs in the background.
class FeedUpdater final : public Updater {
  public:
    /// Answers the body of a URL; throws core::Error. Called on a background thread.
    using Fetch = std::function<std::string(const std::string& url)>;
    /// Runs work on a background thread.
    using Background = std::function<void(std::function<void()>)>;
    /// Runs work on the main thread after a delay.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    /// How often automatic checks run.
    static constexpr std::chrono::hours checkInterval{24};
    /// The detached signature lies beside the feed under this suffix.
    static constexpr const char* signatureSuffix = ".sig";

    FeedUpdater(AppcastFeedReader reader, std::string runningVersion, Fetch fetch, Background background,
                Scheduler scheduler);
    ~FeedUpdater() override;

    void setDelegate(UpdaterDelegate* delegate) override { delegate_ = delegate; }
    void setAutomaticallyChecksForUpdates(bool value) override { automaticChecks_ = value; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    const core::Published<bool>& canCheckForUpdates() const override { return canCheck_; }
    void start() override;
    void checkForUpdatesInBackground() override { check(); }
    void checkForUpdates() override { check(); }
    void resetUpdateCycleAfterShortDelay() override;
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const override { return lastCheck_; }

    /// The newest item above `runningVersion` that `allowedChannels` admit (items without a
    /// channel are for everyone); versions that are not major.minor.patch are skipped.
    static std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items,
                                                   const std::string& runningVersion,
                                                   const std::set<std::string>& allowedChannels);

  private:
    void check();
    void scheduleNextCheck(std::chrono::milliseconds delay);

    std::shared_ptr<const AppcastFeedReader> reader_;
    std::string runningVersion_;
    Fetch fetch_;
    Background background_;
    Scheduler scheduler_;
    UpdaterDelegate* delegate_ = nullptr;
    bool started_ = false;
    bool automaticChecks_ = false;
    bool checking_ = false;
    core::Published<bool> canCheck_{false};
    std::optional<std::chrono::system_clock::time_point> lastCheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
