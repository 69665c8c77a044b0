#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// What the outline is built from, read afresh at every build.
struct OutlineCatalogue {
    const core::ActionList& actions;  // the catalogue in popup-bar order
    const std::vector<core::ActionGroupDef>& groups;
    const core::ActionCustomizationManager& customizations;
    const core::ActionBindingStore& bindings;
    /// The AI Tools row's children when the catalogue holds no AI preset action: one action per
    /// stored preset.
    std::function<core::ActionList()> presetActions = {};
};

/// The whole catalogue as one tree in popup-bar order: user groups with their members (never
/// at the root), package group actions with the commands named after them, a header before the
/// first shown action of a package of two or more actions without a group action, the AI
/// presets under the AI Tools row only, and every other action as a plain row. With a query,
/// only matching rows stay (a group whose own title matches keeps all its members).
OutlineTree buildOutline(const OutlineCatalogue& catalogue, std::string_view query);

}  // namespace app
