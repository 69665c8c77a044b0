#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionSearch.hpp"
#include "QuorinAction/UI/Popup/Model/SearchScope.hpp"

namespace app {

/// The palette's searchable entries: one per action, found under its own words and the words of
/// every group that holds it. Main thread (it reads the actions' main-thread state).
namespace PaletteIndexBuilder {

using UsageRecency = std::map<std::string, std::int64_t>;
using Aliases = std::map<std::string, std::string>;
using Index = std::vector<core::ActionSearchIndex>;

/// In catalogue order without a scope (groups are left out, their members stay); in the scope's
/// order with one. Keywords always come from the whole catalogue.
Index buildIndex(const core::ActionList& catalog, const std::optional<SearchScope>& scope,
                 const UsageRecency& usageRecency, const core::ActionPresenting& presenter, const Aliases& aliases);

/// What an entry is made of that only the main thread can read: the actions' texts. Plain
/// values, free of the actions themselves, so that any thread can finish the entries from them.
struct EntryDraft {
    std::string id;
    std::string ownTitle;   // the action's own title, which the built-in search words are found by
    std::string title;      // as the user shows it
    std::string leadWords;  // the words before the built-in search words
    std::string groupWords; // the words lent by the groups that hold the action
    std::int64_t usageRecency = 0;
    std::string alias;
};
/// `buildIndex`'s reading, in its order; `candidates` receives each entry's action.
std::vector<EntryDraft> draftIndex(const core::ActionList& catalog, const std::optional<SearchScope>& scope,
                                   const UsageRecency& usageRecency, const core::ActionPresenting& presenter,
                                   const Aliases& aliases, core::ActionList& candidates);
/// The entries of the drafts, in their order, with no action: the caller sets each `action`.
/// Pure; any thread.
Index finishIndex(std::vector<EntryDraft> drafts);

/// The words under which the action is found, joined by single spaces (not lower-cased,
/// repeats kept).
std::string searchKeywords(const core::Action& action, const core::ActionList& catalog);

/// Whether the action opens a group's sub-bar.
bool isGroup(const core::Action& action);

}  // namespace PaletteIndexBuilder

}  // namespace app
