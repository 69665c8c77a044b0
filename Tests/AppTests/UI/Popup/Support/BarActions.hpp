/*
 * Supplies ready-made actions whose answers are fixed when they are built, so tests can lay out a
 * bar without real features. A Spec carries the plain data and BarAction answers the action
 * interface from it; the subclasses add one further interface each, for pasting, sub-actions or
 * word completions. The helper functions wrap these in shared pointers and mostly differ in the
 * chrome flag or icon they set. Tests then compare lists through their ids.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"

// Actions for the bar's tables and widget tests: each kind the bar treats differently.

namespace bartest {

struct Spec {
    // Not explicit, and only the id is required, so a bare string is enough where a Spec is
    // expected.
    Spec(std::string id_, core::ActionIcon icon_ = core::ActionIcon::symbol("star"),
         core::ActionChrome::Fields chrome_ = {}, std::string title_ = {})
        : id(std::move(id_)), icon(std::move(icon_)), chrome(std::move(chrome_)), title(std::move(title_)) {}
    std::string id;
    core::ActionIcon icon;
    core::ActionChrome::Fields chrome;
    std::string title;  // the id when empty
};

// The inheritance is virtual so that a subclass can add another interface that also derives
// virtually from Action and still hold a single Action.
class BarAction : public virtual core::Action {
public:
    explicit BarAction(Spec spec) : spec_(std::move(spec)) {}
    std::string id() const override { return spec_.id; }
    std::string title() const override { return spec_.title.empty() ? spec_.id : spec_.title; }
    core::ActionIcon icon() const override { return spec_.icon; }
    core::ActionChrome chrome() const override { return core::ActionChrome(spec_.chrome); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    // Returns the id as text, so a result shows which action produced it.
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Text{spec_.id}; }

private:
    Spec spec_;
};

// Adds no members of its own; it differs from a plain BarAction by its type.
class PasteAction final : public BarAction, public core::PasteRequiringAction {
public:
    using BarAction::BarAction;
};

class GroupAction final : public BarAction, public core::SubActionProviding {
public:
    GroupAction(std::string id, std::vector<std::string> members)
        : BarAction(Spec{std::move(id), core::ActionIcon::symbol("folder"),
                         {.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions}, {}}),
          members_(std::move(members)) {}
    // The result follows the order of the list passed in, not that of the members. With members b,
    // a and the list a, c, b it gives a, b; a member absent from the list is skipped.
    core::ActionList subActions(const core::ActionList& actions) const override {
        core::ActionList found;
        for (const auto& action : actions) {
            if (std::find(members_.begin(), members_.end(), action->id()) != members_.end()) found.push_back(action);
        }
        return found;
    }

private:
    // Ids rather than pointers, so a group can be built before its members exist.
    std::vector<std::string> members_;
};

class CompletionAction final : public BarAction, public core::WordCompletionProviding {
public:
    CompletionAction(std::string id, std::vector<std::string> words, bool enabled = true)
        : BarAction(Spec{std::move(id), core::ActionIcon::symbol("text.cursor"),
                         {.popupBehavior = core::ActionChrome::PopupBehavior::provideCompletions}, {}}),
          words_(std::move(words)), enabled_(enabled) {}
    bool isEnabled(const core::ActionContext&) const override { return enabled_; }
    // The words do not depend on the argument, which is only remembered for the test to check.
    std::vector<std::string> fetchCompletions(const std::string& word) const override {
        lastWord = word;
        return words_;
    }
    // Mutable because fetchCompletions is const. Holds the latest word only, and is empty before
    // the first call.
    mutable std::string lastWord;

private:
    std::vector<std::string> words_;
    bool enabled_;
};

inline core::ActionPtr plain(std::string id) { return std::make_shared<BarAction>(Spec{std::move(id)}); }
inline core::ActionPtr paste(std::string id) { return std::make_shared<PasteAction>(Spec{std::move(id)}); }
inline core::ActionPtr group(std::string id, std::vector<std::string> members) {
    return std::make_shared<GroupAction>(std::move(id), std::move(members));
}
inline core::ActionPtr inlineAction(std::string id) {
    return std::make_shared<BarAction>(Spec{std::move(id), core::ActionIcon::symbol("sum"), {.isInlineResult = true}});
}
inline core::ActionPtr loading(std::string id) {
    return std::make_shared<BarAction>(Spec{std::move(id), core::ActionIcon::symbol("star"), {.showsLoading = true}});
}
inline core::ActionPtr launchesAI(std::string id) {
    return std::make_shared<BarAction>(Spec{std::move(id), core::ActionIcon::symbol("sparkles"), {.launchesAI = true}});
}
/// Contextual by its id (the classifier knows the built-in calculator and link opener).
inline core::ActionPtr contextual(std::string id, std::string text = {}) {
    // Without text the icon is the globe symbol; with a text such as "42" that text becomes the
    // icon.
    return std::make_shared<BarAction>(
        Spec{std::move(id), text.empty() ? core::ActionIcon::symbol("globe") : core::ActionIcon::text(std::move(text))});
}

// Passes title and icon through unchanged, so expectations can be written with the action's own
// values.
class PlainPresenter final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& action) const override { return action.title(); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return action.icon(); }
};

// Keeps order and duplicates, so comparing the output also checks the arrangement.
inline std::vector<std::string> ids(const core::ActionList& actions) {
    std::vector<std::string> out;
    for (const auto& action : actions) out.push_back(action->id());
    return out;
}

}  // namespace bartest
