/*
 * Makes two passes over the catalogue: the first stores each chrome and collects the packages that
 * have a group, the second builds the rows. One pass would not do, because an action listed before
 * its package's group could not yet be recognised as a member.
 */
#include "Core/Actions/TopLevelActionResolver.hpp"

#include <unordered_set>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

namespace core::TopLevelActionResolver {

std::vector<TopLevelActionItem> resolveTopLevelItems(const ActionList& catalogue,
                                                     const std::set<std::string>& customGroupMemberIDs,
                                                     const std::set<std::string>& disabledActionIDs,
                                                     bool isAIEnabled,
                                                     const PresentationProvider& presentationProvider) {
    std::vector<ActionChrome> chromes;
    chromes.reserve(catalogue.size());
    std::unordered_set<std::string> groupedPackages;
    for (const auto& action : catalogue) {
        // Stored before any continue, so that chromes and catalogue share the same indexes in the
        // second pass.
        chromes.push_back(action->chrome());
        if (chromes.back().popupBehavior() != ActionChrome::PopupBehavior::showSubActions) continue;
        if (auto package = ActionIdentity::extensionPackageID(chromes.back()))
            groupedPackages.insert(std::move(*package));
    }

    std::vector<TopLevelActionItem> items;
    for (std::size_t index = 0; index < catalogue.size(); ++index) {
        const auto& action = *catalogue[index];
        const auto& chrome = chromes[index];
        if (ActionIdentity::isAIPreset(chrome)) continue;
        auto id = action.id();
        auto presentation = presentationProvider ? presentationProvider(action)
                                                 : ActionPresentationModel{action.title(), action.icon()};
        const bool isGroup = chrome.popupBehavior() == ActionChrome::PopupBehavior::showSubActions;
        // Groups skip this test because a group's own package is in groupedPackages, so the group
        // would hide itself together with its members.
        if (!isGroup) {
            const auto package = ActionIdentity::extensionPackageID(chrome);
            if (customGroupMemberIDs.contains(id) || (package && groupedPackages.contains(*package)))
                continue;
        }
        const bool isAI = !isGroup && chrome.launchesAI();
        const auto* gated = dynamic_cast<const GatedExtensionAction*>(&action);
        // A gated action is off whatever the settings say. An AI row ignores the disabled ids, so
        // listing its id there does not switch it off while AI is on.
        const bool isEnabled = !gated && (isAI ? isAIEnabled : !disabledActionIDs.contains(id));
        // The id is moved away here, so the lookups that read it must stay above.
        items.push_back({std::move(id), std::move(presentation.title), std::move(presentation.icon), isGroup,
                         isAI, isEnabled,
                         gated ? std::optional(GatedExtensionAction::rowReason(gated->reason())) : std::nullopt});
    }
    return items;
}

}  // namespace core::TopLevelActionResolver
