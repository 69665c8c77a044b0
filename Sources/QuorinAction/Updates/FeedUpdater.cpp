/*
 * Runs one update check at a time: the main thread asks the delegate for the feed URL and
 * channels, a background job fetches and verifies the feed, and the outcome is posted back to the
 * main queue, where the delegate hears it. `start` must come first, because a check before it
 * returns at once. Callbacks that run later hold a weak reference to `alive_` and touch no member
 * once the updater is gone.
 */
#include "QuorinAction/Updates/FeedUpdater.hpp"

#include "Core/Extensions/Trust/SemanticVersion.hpp"
#include "Core/System/MainQueue.hpp"

namespace app {

FeedUpdater::FeedUpdater(AppcastFeedReader reader, std::string runningVersion, Fetch fetch, Background background,
                         Scheduler scheduler)
    : reader_(std::make_shared<const AppcastFeedReader>(std::move(reader))),
      runningVersion_(std::move(runningVersion)),
      fetch_(std::move(fetch)),
      background_(std::move(background)),
      scheduler_(std::move(scheduler)) {}

FeedUpdater::~FeedUpdater() = default;

void FeedUpdater::start() {
    if (started_) return;
    started_ = true;
    canCheck_.set(true);
    scheduleNextCheck(checkInterval);
}

void FeedUpdater::scheduleNextCheck(std::chrono::milliseconds delay) {
    if (!scheduler_) return;
    std::weak_ptr<bool> alive = alive_;
    scheduler_(delay, [this, alive] {
        if (!alive.lock()) return;
        if (automaticChecks_) check();
        // Rearms even while automatic checks are off, so switching them on later takes effect at
        // the next tick without another `start`.
        scheduleNextCheck(checkInterval);
    });
}

void FeedUpdater::resetUpdateCycleAfterShortDelay() {
    if (!started_ || !scheduler_) return;
    std::weak_ptr<bool> alive = alive_;
    scheduler_(std::chrono::seconds(1), [this, alive] {
        if (alive.lock() && automaticChecks_) check();
    });
}

std::optional<AppcastItem> FeedUpdater::newestUpdate(const std::vector<AppcastItem>& items,
                                                     const std::string& runningVersion,
                                                     const std::set<std::string>& allowedChannels) {
    const auto running = core::SemanticVersion::parse(runningVersion);
    std::optional<AppcastItem> newest;
    std::optional<core::SemanticVersion> newestVersion;
    for (const auto& item : items) {
        if (item.channel && !allowedChannels.contains(*item.channel)) continue;
        const auto version = core::SemanticVersion::parse(item.displayVersion);
        // A running version that does not parse sets no lower bound: every item with a readable
        // version is then a candidate.
        if (!version || (running && *version <= *running)) continue;
        // Strictly greater, so of two items with the same version the first in the feed wins.
        if (!newestVersion || *version > *newestVersion) {
            newest = item;
            newestVersion = version;
        }
    }
    return newest;
}

void FeedUpdater::check() {
    if (!started_ || checking_ || !delegate_) return;
    checking_ = true;
    canCheck_.set(false);
    const auto url = delegate_->feedURL();
    const auto channels = delegate_->allowedChannels();
    std::weak_ptr<bool> alive = alive_;
    // The job works on copies and the shared reader, so no member is read off the main thread.
    background_([this, alive, url, channels, reader = reader_, fetch = fetch_, running = runningVersion_] {
        std::optional<AppcastItem> found;
        std::optional<std::string> error;
        try {
            const auto feed = fetch(url);
            const auto signature = fetch(url + signatureSuffix);
            found = newestUpdate(reader->read(feed, signature), running, channels);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        core::MainQueue::post([this, alive, found = std::move(found), error = std::move(error)] {
            if (!alive.lock()) return;
            // Cleared before the delegate is told, so a delegate that starts another check from
            // its callback is not turned away.
            checking_ = false;
            lastCheck_ = std::chrono::system_clock::now();
            canCheck_.set(true);
            if (!delegate_) return;
            if (error) {
                delegate_->didAbort(*error);
            } else if (found) {
                delegate_->didFindValidUpdate(*found);
            } else {
                delegate_->didNotFindUpdate(std::nullopt);
            }
        });
    });
}

}  // namespace app
