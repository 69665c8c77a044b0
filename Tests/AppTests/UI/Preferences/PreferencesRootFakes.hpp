/*
 * Fakes the application behind the preferences root, along with actions rich enough to list and
 * search. The test fills in the catalogue, the code under test calls the port, and the calls that
 * act on the application append a short text to one shared log, which shows their order across the
 * port and its package switching. Uninstalling and loading details finish only when the test runs
 * the queue, so the state between request and completion can be examined.
 */
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRootPort.hpp"

namespace preferencestest {

/// An action with a title, an icon and search words of its own.
class NamedAction final : public core::Action {
public:
    NamedAction(std::string id, std::string title, core::ActionIcon icon, core::ActionChrome::Fields chrome,
                std::vector<std::string> keywords = {})
        : id_(std::move(id)), title_(std::move(title)), icon_(std::move(icon)), chrome_(std::move(chrome)),
          keywords_(std::move(keywords)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return icon_; }
    core::ActionChrome chrome() const override { return chrome_; }
    std::vector<std::string> keywords() const override { return keywords_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }

private:
    std::string id_, title_;
    core::ActionIcon icon_;
    core::ActionChrome chrome_;
    std::vector<std::string> keywords_;
};

inline core::ActionPtr builtin(std::string id, std::string title, std::vector<std::string> keywords = {}) {
    return std::make_shared<NamedAction>(std::move(id), std::move(title), core::ActionIcon::symbol("bolt.fill"),
                                         core::ActionChrome::Fields{}, std::move(keywords));
}

/// A command of an extension package; `container` makes it the package's group action.
inline core::ActionPtr command(std::string package, std::string id, std::string title, bool container = false,
                               core::ActionIcon icon = core::ActionIcon::symbol("doc.text")) {
    core::ActionChrome::Fields chrome;
    chrome.source = core::ActionChrome::Source::extensionPkg(std::move(package));
    // Left unset for an ordinary command, which keeps the default popup behaviour of the chrome.
    if (container) chrome.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions;
    return std::make_shared<NamedAction>(std::move(id), std::move(title), std::move(icon), std::move(chrome));
}

/// The application's side as the root sees it: a catalogue set by the test, and a record of
/// every call; completions wait in `pending` until the test runs them.
class FakeRootPort final : public app::PreferencesRootPort {
public:
    core::ActionList actions;
    bool aiEnabled = true;
    std::vector<std::string> calls;
    std::deque<std::function<void()>> pending;
    // Holds one observer at a time, and nothing in the port calls it: after changing `actions` or
    // `aiEnabled`, the test invokes it itself to announce the change.
    std::function<void()> catalogueChanged;
    // Passed to the completion of an uninstall; while it stays null, the completion receives no
    // error.
    std::exception_ptr uninstallError;
    app::ExtensionPackageDetails details = app::ExtensionPackageDetails::empty("");

    app::PreferencesCatalogue catalogue() const override {
        app::PreferencesCatalogue c;
        c.actions = actions;
        c.aiEnabled = aiEnabled;
        return c;
    }
    core::Subscription observeCatalogue(std::function<void()> changed) override {
        catalogueChanged = std::move(changed);
        // Ending the subscription clears the stored callback through `this`, so the port has to
        // outlive the subscription. A second observer replaces the first, and ending either
        // subscription then clears the slot.
        return core::Subscription([this] { catalogueChanged = nullptr; });
    }
    void setAIEnabled(bool isOn) override {
        aiEnabled = isOn;
        calls.push_back(std::string("ai ") + (isOn ? "on" : "off"));
    }
    /// The package switching the window's switches use: each asks ("confirm <id>"), and on
    /// approval enables ("package <id> on"); `approve` answers.
    class Packages final : public app::PackageSwitching {
    public:
        // Keeps a reference to the port's own log, so package entries interleave with the port's
        // other entries in call order.
        explicit Packages(std::vector<std::string>& calls) : calls_(calls) {}
        bool approve = true;
        void enable(const std::string& packageID, std::function<void()> approved) override {
            calls_.push_back("confirm " + packageID);
            if (!approve) return;
            // Runs before the "on" entry is logged, so whatever the callback records lands between
            // the two. Enabling "p" gives "confirm p", the callback's entries, then "package p
            // on"; with `approve` false only "confirm p" appears and the callback is never run.
            approved();
            calls_.push_back("package " + packageID + " on");
        }
        void disable(const std::string& packageID) override { calls_.push_back("package " + packageID + " off"); }

    private:
        std::vector<std::string>& calls_;
    };
    // Declaration order matters from here: members are built top to bottom, so the store exists
    // before the manager that is constructed from it, and `calls` above exists before `packages`
    // refers to it.
    MemoryStore aiSettings;
    app::AIServiceManager ai{aiSettings.store};
    Packages packages{calls};

    app::ActionEnablement::Services enablement() override { return {.ai = ai, .packages = packages}; }
    std::vector<std::string> groupCandidates(const std::set<std::string>& selected) const override {
        // Offers exactly the selected ids, in the sorted order of the set: {"b", "a"} comes back
        // as "a", "b".
        return {selected.begin(), selected.end()};
    }
    void presentInstallExtensionPanel() override { calls.push_back("install panel"); }
    void uninstallExtension(const std::string& actionID, std::function<void(std::exception_ptr)> done) override {
        calls.push_back("uninstall " + actionID);
        // The error is read when the task runs, not when the uninstall is requested, so a test may
        // still set `uninstallError` between the call and `runPending`.
        pending.push_back([this, done] { done(uninstallError); });
    }
    void loadPackageDetails(const std::string& packageID, std::function<void(app::ExtensionPackageDetails)> done) override {
        calls.push_back("details " + packageID);
        pending.push_back([this, packageID, done] {
            // Copies `details` as it stands when the task runs and stamps the requested id on the
            // copy, so one prepared value serves requests for different packages and stays
            // unchanged itself.
            auto loaded = details;
            loaded.packageID = packageID;
            done(loaded);
        });
    }
    void openReadme(const std::filesystem::path& readme, const std::filesystem::path&) override {
        calls.push_back("readme " + readme.string());
    }
    void revealFolder(const std::filesystem::path& folder) override { calls.push_back("reveal " + folder.string()); }

    void runPending() {
        // Works until the queue is empty, first in first out, so requests made by a completion are
        // finished in the same call. Each task leaves the queue before it runs, which lets it
        // append further ones; a completion that always queued another would keep this loop going
        // forever.
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
};

}  // namespace preferencestest
