/*
 * Stands in for the real updater and turns the calls made on it into short strings that a test
 * compares in order. Setters write their value into the entry, so turning checks off reads
 * "checks=0". `setDelegate` and the two const getters leave no entry; the delegate is kept in a
 * public field instead, through which a test can call back.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "QuorinAction/Updates/Updater.hpp"

namespace testsupport {

/// An updater that records every call in order ("check", "start", "checks=1", ...).
class RecordingUpdater final : public app::Updater {
  public:
    void setDelegate(app::UpdaterDelegate* value) override { delegate = value; }
    void setAutomaticallyChecksForUpdates(bool value) override { calls.push_back(std::string("checks=") + (value ? "1" : "0")); }
    void setAutomaticallyDownloadsUpdates(bool value) override { calls.push_back(std::string("downloads=") + (value ? "1" : "0")); }
    const core::Published<bool>& canCheckForUpdates() const override { return canCheck; }
    void start() override { calls.push_back("start"); }
    void checkForUpdatesInBackground() override { calls.push_back("background"); }
    void checkForUpdates() override { calls.push_back("check"); }
    void resetUpdateCycleAfterShortDelay() override { calls.push_back("reset"); }
    std::optional<std::chrono::system_clock::time_point> lastUpdateCheckDate() const override { return std::nullopt; }

    app::UpdaterDelegate* delegate = nullptr;
    // Starts as false; a test changes it to play an updater that becomes ready to check.
    core::Published<bool> canCheck{false};
    std::vector<std::string> calls;
};

}  // namespace testsupport
