/*
 * Builds small action catalogues and the surroundings they run in, for tests that need control
 * over ids, sources and enablement. Several factory functions wrap one configurable test action in
 * different chrome, while a provider and a real extension group supply rows that have sub-actions.
 * Actions are handed out as shared pointers, so a test can keep one, pass it in a list and read
 * its question counter afterwards. The environment keeps its main queue installed for as long as
 * it lives.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"

namespace testsupport {

/// A catalogue entry whose chrome and enablement the test sets; counts enablement questions.
class CatalogAction : public core::ConfigurableAction {
  public:
    CatalogAction(std::string id, core::ActionChrome chrome, bool enabled = true)
        : id_(std::move(id)), chrome_(std::move(chrome)), enabled_(enabled) {}

    std::string id() const override { return id_; }
    std::string title() const override { return "Title of " + id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override {
        ++enablementQuestions;
        return enabled_;
    }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }

    // Mutable because isEnabled() is const; atomic so that questions from several threads are not
    // lost.
    mutable std::atomic<int> enablementQuestions = 0;

  private:
    std::string id_;
    core::ActionChrome chrome_;
    bool enabled_;
};

/// A provider of sub-actions that is not an extension group: it offers the ids it was given.
class ListProvider final : public core::SubActionProviding {
  public:
    ListProvider(std::string id, std::set<std::string> childIDs)
        : id_(std::move(id)), children_(std::move(childIDs)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("list.bullet"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::None{}; }
    core::ActionList subActions(const core::ActionList& actions) const override {
        core::ActionList out;
        // Walks the catalogue, not the id set, so the catalogue's order is kept and ids it lacks
        // are dropped: children {a, b} against [b, x, a] give [b, a].
        for (const auto& action : actions)
            if (children_.contains(action->id())) out.push_back(action);
        return out;
    }

  private:
    std::string id_;
    std::set<std::string> children_;
};

// Chrome options other than these two keep their defaults.
inline core::ActionChrome chromeFrom(core::ActionChrome::Source source, bool launchesAI = false) {
    return core::ActionChrome({.source = std::move(source), .launchesAI = launchesAI});
}

inline std::shared_ptr<CatalogAction> builtinAction(std::string id, bool enabled = true) {
    return std::make_shared<CatalogAction>(std::move(id), chromeFrom(core::ActionChrome::Source::builtin()),
                                           enabled);
}
inline std::shared_ptr<CatalogAction> customAction(std::string id, bool enabled = true) {
    return std::make_shared<CatalogAction>(std::move(id), chromeFrom(core::ActionChrome::Source::custom()),
                                           enabled);
}
// Differs from the neighbouring builders in two ways: the chrome says it launches AI, and the
// action is always enabled.
inline std::shared_ptr<CatalogAction> aiPreset(std::string id) {
    return std::make_shared<CatalogAction>(std::move(id), chromeFrom(core::ActionChrome::Source::ai(), true));
}
inline std::shared_ptr<CatalogAction> extensionAction(std::string id, std::string package,
                                                      bool enabled = true) {
    return std::make_shared<CatalogAction>(
        std::move(id), chromeFrom(core::ActionChrome::Source::extensionPkg(std::move(package))), enabled);
}
/// An extension group without rules: enabled for any selection that is not blank.
inline std::shared_ptr<core::GroupAction> extensionGroup(std::string id, std::string package) {
    // Title and icon are the same for any group built here, so the id and package tell groups
    // apart. Passing a package also used for extensionAction() gives both the same source.
    return std::make_shared<core::GroupAction>(
        std::move(id), "Group", core::ActionIcon::symbol("folder"),
        core::ActionChrome({.rowStyle = core::ActionChrome::RowStyle::actionGroup,
                            .popupBehavior = core::ActionChrome::PopupBehavior::showSubActions,
                            .source = core::ActionChrome::Source::extensionPkg(std::move(package))}));
}

/// Where group rows look for image icons; the tests use symbol names only.
inline const std::filesystem::path kCustomIcons = "/nonexistent/custom-icons";

// Keeps order and duplicates, so a comparison with the result also checks the sequence.
inline std::vector<std::string> idsOf(const core::ActionList& actions) {
    std::vector<std::string> ids;
    for (const auto& action : actions) ids.push_back(action->id());
    return ids;
}

/// A settings store in memory and a main queue the test drains.
struct CatalogEnvironment {
    // Members are initialised in this order and destroyed in reverse. The queue must exist before
    // the guard that installs it, and the backend before the store; at the end the store goes
    // first, while the queue is still installed.
    std::shared_ptr<core::ManualMainQueue> queue = std::make_shared<core::ManualMainQueue>();
    core::ScopedMainQueue installed{queue};
    std::shared_ptr<core::InMemorySettingsBackend> backend =
        std::make_shared<core::InMemorySettingsBackend>();
    core::DefaultSettingsStore store{backend};
};

}  // namespace testsupport
