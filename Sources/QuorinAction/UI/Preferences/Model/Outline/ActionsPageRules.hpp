#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"

namespace app {

/// The Actions page's decisions that are not the tree: the no-match placeholder and the
/// members a new group starts with.
struct CustomizePage {
    CustomizePage() = delete;

    /// True when a non-blank query matches no action (title, alias, keyword) and no user
    /// group's title.
    static bool hasNoMatches(std::string_view query, const core::ActionList& actions,
                             const std::vector<core::ActionGroupDef>& groups,
                             const core::ActionCustomizationManager& customizations,
                             const core::ActionBindingStore& bindings);
    /// The selected ids that name an action eligible for grouping and not yet in a user group,
    /// in catalogue order (package headers and group members drop out).
    static std::vector<std::string> groupCandidates(const std::set<std::string>& selectedRowIDs,
                                                    const core::ActionList& actions,
                                                    const std::vector<core::ActionGroupDef>& groups,
                                                    const std::function<bool(const std::string&)>& isEligibleForGrouping);
};

/// The contextual-actions popover's list: the catalogue's actions that have detection rules.
struct ContextualActionsList {
    ContextualActionsList() = delete;
    static constexpr double rowHeight = 32;
    static constexpr double maximumHeight = 240;

    static core::ActionList eligible(const core::ActionList& actions);
    /// min(240, max(32, 32 per action)).
    static double listHeight(std::size_t count);
    /// The set with `actionID` taken out (prioritised) or put in; nothing else changes.
    static std::set<std::string> switched(std::set<std::string> disabled, const std::string& actionID, bool prioritized);
};

/// The alias field of an action's settings row: it shows what was typed, while the store keeps
/// the normalised alias or refuses the text and keeps the old one.
class AliasDraft final {
  public:
    static constexpr std::string_view invalidMessage = "Aliases can only contain letters and numbers.";
    static constexpr std::string_view collisionMessage = "That alias is already used.";

    AliasDraft(core::ActionBindingStore& bindings, std::string actionID)
        : bindings_(bindings), actionID_(std::move(actionID)) {}

    /// The typed text after the first edit, else the stored alias, else "".
    std::string text() const;
    /// Stores the typed text through the store and answers the message to show (none clears it).
    std::optional<std::string> edit(const std::string& typed);

  private:
    core::ActionBindingStore& bindings_;
    std::string actionID_;
    std::optional<std::string> draft_;
};

}  // namespace app
