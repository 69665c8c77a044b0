/*
 * Supplies fakes and helpers for driving the extension loaders without real actions or scripts.
 * The factory turns manifest entries into inert actions, logs what it was asked to build and can
 * stall a scan midway, while the remaining helpers produce manifest text, write approval records
 * and pump the main queue. A stalled scan blocks its own thread, so the test's thread must stay
 * free to call `release`. One mutex guards the factory's log and hold state, but `copies` and
 * `declines` are read without it and must be set before a scan starts.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Extensions/ExtensionScanner.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/MainQueue.hpp"

namespace testsupport {

/// An action that only carries what the loaders gave it.
class FakeAction final : public core::Action {
  public:
    FakeAction(std::string id, std::string title, core::ActionChrome chrome, std::string origin = {})
        : id_(std::move(id)), title_(std::move(title)), chrome_(std::move(chrome)), origin_(std::move(origin)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return chrome_; }
    // Enabled in every context, so an action missing from a resolved list was left out by
    // something other than its own state.
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }
    /// Who built it: "factory", or a script spec's script file name.
    const std::string& origin() const { return origin_; }

  private:
    std::string id_;
    std::string title_;
    core::ActionChrome chrome_;
    std::string origin_;
};

// The badge takes the display name and the source takes the identifier. Both are strings, so
// swapped arguments would still compile.
inline core::ActionChrome packageChrome(const std::string& packageID, const std::string& name) {
    return core::ActionChrome({.badge = core::ActionChrome::Badge::extensionPkg(name),
                               .source = core::ActionChrome::Source::extensionPkg(packageID)});
}

/// Builds `copies` actions per entry (ids suffixed "#n" after the first), marked with the
/// manifest's identifier; can hold the scan inside one package until released.
class FakeFactory final : public core::ActionFactory {
  public:
    core::ActionPtr createAction(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                                 const std::filesystem::path&, std::size_t index) const override {
        // Recorded before `declines` is asked, so refused entries also show up in `calls()`.
        record(manifest.uniformActionID(index));
        // An unset `declines` tests false, which means nothing is refused by default.
        if (declines && declines(metadata)) return nullptr;
        return make(metadata, manifest, index, "");
    }
    core::ActionList createActions(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                                   const std::filesystem::path& directory, std::size_t index) const override {
        // The hold comes before any recording, so the entry being held is missing from `calls()`
        // until `release`.
        holdIfAsked(manifest.identifier);
        // A single copy goes through the base class. The branch below calls `make` directly, so
        // `declines` has no effect once `copies` differs from 1.
        if (copies == 1) return ActionFactory::createActions(metadata, manifest, directory, index);
        record(manifest.uniformActionID(index));
        core::ActionList actions;
        // With `copies` = 3 and the id "p.a", this yields "p.a", "p.a#1" and "p.a#2". With 0 the
        // list is empty although the entry was recorded.
        for (int n = 0; n < copies; ++n) actions.push_back(make(metadata, manifest, index, n ? "#" + std::to_string(n) : ""));
        return actions;
    }

    /// The next scan stops inside the package `packageID` until `release`.
    void holdNext(std::string packageID) {
        // Arms the hold and resets both flags together, so a `release` left over from an earlier
        // hold can't let the next one through. Call it before starting the load that should stop.
        std::lock_guard guard(mutex_);
        holdPackage_ = std::move(packageID);
        held_ = false;
        released_ = false;
    }
    bool isHeld() const {
        std::lock_guard guard(mutex_);
        return held_;
    }
    void release() {
        {
            // The inner scope drops the lock before the notification, so the woken scan can take
            // the mutex straight away.
            std::lock_guard guard(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }

    int copies = 1;
    std::function<bool(const core::ExtensionActionMetadata&)> declines;

  private:
    static core::ActionPtr make(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                                std::size_t index, const std::string& suffix) {
        return std::make_shared<FakeAction>(manifest.uniformActionID(index) + suffix,
                                            metadata.title.value_or(manifest.name),
                                            packageChrome(manifest.identifier, manifest.name), "factory");
    }
    void record(std::string id) const {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(id));
    }
    void holdIfAsked(const std::string& packageID) const {
        // A `unique_lock` is needed because the wait gives up the mutex while blocked. That is
        // what lets `isHeld` and `release` run in the meantime.
        std::unique_lock lock(mutex_);
        if (holdPackage_ != packageID) return;
        // Clearing the name makes the hold one-shot: later entries of this package, and later
        // scans, pass without stopping.
        holdPackage_.clear();
        held_ = true;
        // The predicate covers spurious wakeups and also a `release` that came before the wait
        // began, in which case the scan goes straight on.
        wake_.wait(lock, [this] { return released_; });
    }

    // The factory interface is const, so whatever the build calls modify has to be mutable.
    // `released_` is written only by non-const methods.
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable std::vector<std::string> calls_;
    mutable std::string holdPackage_;
    mutable bool held_ = false;
    bool released_ = false;
};

/// Core's script action stand-in: records the spec in the action's origin.
inline core::ScriptActionMaker fakeScriptMaker() {
    return [](const core::ScriptActionSpec& spec) -> core::ActionPtr {
        // A spec without chrome uses its own id as both package name and identifier. Only the file
        // name is kept as origin, so expectations don't depend on the temporary folder.
        return std::make_shared<FakeAction>(spec.id, spec.title, spec.chrome.value_or(packageChrome(spec.id, spec.id)),
                                            spec.scriptURL.filename().string());
    };
}

/// A manifest with URL entries "<id>" titled after them.
inline std::string manifestJSON(const std::string& identifier, const std::vector<std::string>& actionIDs,
                                const core::json::Json& extra = core::json::Json::object()) {
    core::json::Json manifest = {{"identifier", identifier}, {"name", identifier + " name"}};
    auto actions = core::json::Json::array();
    for (const auto& id : actionIDs) {
        actions.push_back({{"id", id}, {"title", "Title " + id}, {"url", "https://example.com/?q={text}"}});
    }
    manifest["actions"] = actions;
    // Merged last, so a key in `extra` replaces the default of the same name, including "name" or
    // "actions".
    manifest.update(extra);
    return manifest.dump();
}

/// Records the package as approved with `hash`, as enabling it would.
inline void approvePackage(core::SettingsStore& settings, const std::string& id, const std::string& hash) {
    // Both maps are read, changed in one entry and written back whole, which preserves other
    // packages' records. The hash is stored as given, without comparing it to the files, and takes
    // effect only when a later load consults it.
    auto trust = settings.get(core::SettingKeys::extensionTrust());
    auto hashes = settings.get(core::SettingKeys::extensionTrustHashes());
    trust[id] = "trusted";
    hashes[id] = hash;
    settings.set(core::SettingKeys::extensionTrust(), trust);
    settings.set(core::SettingKeys::extensionTrustHashes(), hashes);
}

/// Drains the main queue until `done` holds; fails after a generous deadline.
inline void drainUntil(const core::ScopedMainQueue& queue, const std::function<bool()>& done) {
    // The steady clock keeps the deadline independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        queue.drain();
        // Checked again after draining, so a condition met by the queued work returns without the
        // sleep. On timeout the failure is only recorded and the function returns, so the calling
        // test carries on with its next statement.
        if (done()) return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting on the main queue";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testsupport
