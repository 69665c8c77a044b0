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

/// The words under which the action is found, joined by single spaces (not lower-cased,
/// repeats kept).
std::string searchKeywords(const core::Action& action, const core::ActionList& catalog);

/// Whether the action opens a group's sub-bar.
bool isGroup(const core::Action& action);

}  // namespace PaletteIndexBuilder

}  // namespace app
