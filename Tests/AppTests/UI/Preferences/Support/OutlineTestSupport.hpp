/*
 * Builds the actions, catalogue, set binding and package switch that outline tests feed to the
 * preferences code. The free functions make actions that differ mainly in their chrome, and a test
 * puts them in the FakeCatalog's lists, which the port's methods hand out by reference or copy.
 * Edits made through change() notify subscribers, while direct edits to the lists are silent.
 * FakeSet and FakePackages record what the code under test asked for, so a test can check both the
 * outcome and the number or order of requests.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

namespace outlinetest {

using Chrome = core::ActionChrome;

/// An action with a title, keywords and options of the test's choosing.
class TitledAction final : public core::Action {
  public:
    TitledAction(std::string id, std::string title, Chrome::Fields chrome, std::vector<std::string> keywords = {},
                 std::vector<core::ExtensionOption> options = {})
        : id_(std::move(id)), title_(std::move(title)), chrome_(std::move(chrome)), keywords_(std::move(keywords)),
          options_(std::move(options)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("bolt.fill"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    // Performing has no effect and yields an empty result; the outline tests need the action's
    // description, not its work.
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }
    std::vector<std::string> keywords() const override { return keywords_; }
    std::vector<core::ExtensionOption> actionOptions() const override { return options_; }

  private:
    std::string id_, title_;
    Chrome chrome_;
    std::vector<std::string> keywords_;
    std::vector<core::ExtensionOption> options_;
};

inline core::ActionPtr action(std::string id, std::string title = {}, Chrome::Fields chrome = {},
                              std::vector<std::string> keywords = {}, std::vector<core::ExtensionOption> options = {}) {
    // Must run before id is moved from below; action("a") therefore gets both the id and the title
    // "a".
    if (title.empty()) title = id;
    return std::make_shared<TitledAction>(std::move(id), std::move(title), std::move(chrome), std::move(keywords),
                                          std::move(options));
}

// The badge shows the label, or the package ID when the label is empty, while the source carries
// the package ID either way, so a label never changes which package an action belongs to.
inline Chrome::Fields packaged(const std::string& packageID, const std::string& label = {}) {
    return {.badge = Chrome::Badge::extensionPkg(label.empty() ? packageID : label),
            .source = Chrome::Source::extensionPkg(packageID)};
}

// Starts from the chrome of a packaged action and adds the group's row style and sub-action popup,
// so the group carries the same package source as actions made with packaged(). The id doubles as
// the title.
inline core::ActionPtr packageGroup(const std::string& id, const std::string& packageID) {
    auto chrome = packaged(packageID);
    chrome.rowStyle = Chrome::RowStyle::actionGroup;
    chrome.popupBehavior = Chrome::PopupBehavior::showSubActions;
    return action(id, id, chrome);
}

// Sets the row style alone; with no package source given, it differs from packageGroup in its
// origin as well as in its popup behavior.
inline core::ActionPtr userGroup(const std::string& id, const std::string& title) {
    return action(id, title, {.rowStyle = Chrome::RowStyle::actionGroup});
}

// The prefix is added here, so pass the bare preset ID: "fix" gives the action id "ai.preset.fix".
inline core::ActionPtr aiPreset(const std::string& presetID, const std::string& title) {
    return action("ai.preset." + presetID, title, {.source = Chrome::Source::ai()});
}

inline core::ActionPtr aiTools() { return action("builtin.aiTools", "AI Tools", {.launchesAI = true}); }

// Passes the package ID for both of the first two arguments, so a test finds the gated action by
// the same string as its package.
inline core::ActionPtr gated(const std::string& packageID, core::ExtensionGateReason reason) {
    return std::make_shared<core::GatedExtensionAction>(packageID, packageID, core::ActionIcon::symbol("puzzlepiece"),
                                                        Chrome(packaged(packageID)), std::move(reason));
}

/// The catalogue of a test: plain lists and Core's stores over memory.
class FakeCatalog final : public app::ActionsCatalogPort {
  public:
    // Declared before the two stores because members are initialized in declaration order and both
    // stores are constructed from memory.store.
    preferencestest::MemoryStore memory;
    core::ActionCustomizationManager customizationManager{memory.store, "/nonexistent/icons"};
    core::ActionBindingStore bindingStore{memory.store};
    core::ActionList list;
    std::vector<core::ActionGroupDef> groupDefs;
    core::ActionList presets;
    // Ids listed here are refused for grouping; an id the catalogue has never seen counts as
    // eligible.
    std::set<std::string> ineligible;
    core::Subject<std::monostate> changed;

    const core::ActionList& actions() const override { return list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return groupDefs; }
    const core::ActionCustomizationManager& customizations() const override { return customizationManager; }
    // The port's method is const yet returns a mutable store, hence the cast; writing through it
    // is defined as long as the FakeCatalog object itself was not declared const.
    core::ActionBindingStore& bindings() const override { return const_cast<core::ActionBindingStore&>(bindingStore); }
    core::ActionList presetActions() const override { return presets; }
    bool isEligibleForGrouping(const std::string& id) const override { return !ineligible.contains(id); }
    std::vector<core::Subscription> observeChanges(std::function<void()> notice) const override {
        std::vector<core::Subscription> s;
        // The signal has no payload, so the notice is told only that something changed and has to
        // read the catalogue again. The lambda holds its own copy of the notice.
        s.push_back(changed.subscribe([notice](const auto&) { notice(); }));
        return s;
    }
    /// What a catalogue change does: tells, then changes.
    void change(const std::function<void()>& edit) {
        // Sent before the edit on purpose: a subscriber that reads the catalogue inside its notice
        // still sees the old lists, so code that passes with this fake must put off its reading
        // until the edit is done.
        changed.send({});
        edit();
    }
};

/// A set binding over a plain set, counting writes.
struct FakeSet {
    std::set<std::string> ids;
    int writes = 0;
    // Both lambdas capture this, so the FakeSet must stay in place and outlive the binding.
    // Reading returns a copy of the ids.
    app::SetBinding binding() {
        return {[this] { return ids; },
                [this](const std::set<std::string>& next) {
                    // Replaces the whole set, and the write counts even when the new set equals
                    // the old one, which lets a test catch needless writes.
                    ids = next;
                    ++writes;
                }};
    }
};

/// Package switching that records what it was asked; `approve` answers the confirmation.
class FakePackages final : public app::PackageSwitching {
  public:
    std::vector<std::string> calls;
    bool approve = true;
    std::function<void()> onEnabled;
    // Answers at once, within the call. For "p" with approval, calls receives "confirm p", then
    // approved() runs, then "enable p" is added and onEnabled fires last. A refusal leaves just
    // "confirm p" and runs neither callback.
    void enable(const std::string& packageID, std::function<void()> approved) override {
        calls.push_back("confirm " + packageID);
        if (!approve) return;
        approved();
        calls.push_back("enable " + packageID);
        if (onEnabled) onEnabled();
    }
    void disable(const std::string& packageID) override { calls.push_back("disable " + packageID); }
};

// Lists the given level in order without descending into children, so a test compares one level of
// the tree at a time.
inline std::vector<std::string> ids(const app::OutlineTree& nodes) {
    std::vector<std::string> result;
    for (const auto& n : nodes) result.push_back(n->id);
    return result;
}

}  // namespace outlinetest
