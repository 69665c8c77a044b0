#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"

#include <algorithm>
#include <unordered_set>

#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/Model/PopupGesturePolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPageLayout.hpp"

namespace app {

using Behavior = core::ActionChrome::PopupBehavior;

PopupBarSettings PopupBarSettings::read(const core::SettingsStore& settings) {
    using K = core::SettingKeys;
    PopupBarSettings s;
    s.popupScale = static_cast<int>(settings.get(K::popupScale()));
    s.barWidthLevel = static_cast<int>(settings.get(K::popupBarWidth()));
    s.contextualActionsEnabled = settings.get(K::contextualActionsEnabled());
    s.disabledContextualIDs = settings.get(K::disabledContextualActionIDs());
    s.theme = settings.get(K::popupTheme());
    s.themeColor = settings.get(K::popupThemeColor());
    return s;
}

bool PopupBarLayout::hiddenForPasteAvailability(const core::Action& action, std::optional<bool> canPaste) {
    return canPaste == false && dynamic_cast<const core::PasteRequiringAction*>(&action) != nullptr;
}

core::ActionList PopupBarLayout::filterDisplayActions(const core::ActionList& actions, std::optional<bool> canPaste) {
    const core::SubActionResolver resolver;
    std::unordered_set<std::string> memberIDs;
    for (const auto& action : actions) {
        for (const auto& member : resolver.subActions(*action, actions)) memberIDs.insert(member->id());
    }
    core::ActionList kept;
    for (const auto& action : actions) {
        const auto behavior = action->chrome().popupBehavior();
        if (behavior == Behavior::provideCompletions) continue;
        if (hiddenForPasteAvailability(*action, canPaste)) continue;
        if (behavior == Behavior::showSubActions) {
            if (resolver.subActions(*action, actions).empty()) continue;
        } else if (memberIDs.contains(action->id())) {
            continue;
        }
        kept.push_back(action);
    }
    return kept;
}

bool PopupBarLayout::isGroupLike(const core::Action& action) {
    return PopupGesturePolicy::of(action).singleClick == PopupGesturePolicy::SingleClick::openSubActions ||
           action.chrome().launchesAI();
}

int PopupBarLayout::clampedPage(int currentPage, int totalPages) {
    return std::max(0, std::min(currentPage, totalPages - 1));
}

PopupBarLayout PopupBarLayout::compute(const Input& input, const core::ActionPresenting& presenter) {
    PopupBarLayout layout;
    const double m = PopupMetrics::scaleMultiplier(input.settings.popupScale);
    layout.scale = m;
    layout.displayActions = filterDisplayActions(input.actions, input.canPaste);
    if (input.settings.contextualActionsEnabled) {
        // Each action is classified once; its answer decides both islands.
        std::vector<char> leads(layout.displayActions.size(), 0);
        for (std::size_t i = 0; i < layout.displayActions.size(); ++i) {
            const auto& action = layout.displayActions[i];
            leads[i] = !input.settings.disabledContextualIDs.contains(action->id()) &&
                       (input.isContextual ? input.isContextual(action) : action->isContextual());
            if (leads[i]) layout.contextualActions.push_back(action);
        }
        if (!layout.contextualActions.empty()) {
            for (std::size_t i = 0; i < layout.displayActions.size(); ++i) {
                if (!leads[i]) layout.standardActions.push_back(layout.displayActions[i]);
            }
        }
    }
    if (layout.contextualActions.empty()) layout.standardActions = layout.displayActions;
    const PopupPageLayout::InlineResults inlineResults(input.inlineResults.begin(), input.inlineResults.end());
    layout.maxBarBudget = PopupMetrics::barWidth(input.settings.barWidthLevel) * m;
    for (const auto& action : layout.contextualActions) {
        const auto found = input.inlineResults.find(action->id());
        const auto inlineText = found == input.inlineResults.end() ? std::nullopt : std::optional(found->second);
        layout.contextualIslandWidth += PopupPageLayout::estimatedItemWidth(*action, inlineText, m, presenter);
    }
    const double buttonWidth = PopupMetrics::actionButtonWidth * m;
    layout.standardMaxBudget =
        layout.contextualActions.empty()
            ? layout.maxBarBudget
            : std::max(3 * buttonWidth,
                       layout.maxBarBudget - layout.contextualIslandWidth - PopupMetrics::splitIslandGap * m);
    const double leading = input.hasCompletions ? PopupPageLayout::chevronWidth * m : 0;
    // Split only through the page on show: later buttons are not measured until their page is.
    auto split = PopupPageLayout::computePagesThrough(layout.standardActions, inlineResults, leading, buttonWidth,
                                                      layout.standardMaxBudget, m, presenter,
                                                      static_cast<std::size_t>(std::max(0, input.currentPage)));
    layout.pages = std::move(split.pages);
    layout.morePages = split.morePages;
    layout.currentPage = clampedPage(input.currentPage, static_cast<int>(layout.pages.size()));
    if (!layout.pages.empty()) layout.pagedStandardActions = layout.pages[static_cast<std::size_t>(layout.currentPage)];
    layout.visibleBarActions = layout.contextualActions;
    layout.visibleBarActions.insert(layout.visibleBarActions.end(), layout.pagedStandardActions.begin(),
                                    layout.pagedStandardActions.end());
    return layout;
}

std::vector<std::string> PopupBarLayout::resolveCompletions(const core::ActionList& actions,
                                                            const core::ActionContext& context) {
    for (const auto& action : actions) {
        const auto* provider = dynamic_cast<const core::WordCompletionProviding*>(action.get());
        if (!provider) continue;
        if (!provider->isEnabled(context)) return {};
        return provider->fetchCompletions(core::text::trim(context.selection.text));
    }
    return {};
}

std::string PopupBarLayout::accessibilityLabel(const core::Action& action, const core::ActionPresenting& presenter,
                                               const InlineResults& inlineResults) {
    auto label = action.displayTitle(presenter);
    if (action.chrome().isInlineResult()) {
        if (const auto found = inlineResults.find(action.id()); found != inlineResults.end()) label += ": " + found->second;
    }
    return label;
}

std::optional<std::string> PopupBarLayout::tooltipText(const PopupHoverTarget& target,
                                                       const core::ActionList& visibleBarActions,
                                                       const std::vector<std::string>& completions,
                                                       const core::ActionPresenting& presenter) {
    using Kind = PopupHoverTarget::Kind;
    const auto inRange = [](int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; };
    switch (target.kind) {
        case Kind::action:
            if (!inRange(target.index, visibleBarActions.size())) return std::nullopt;
            return visibleBarActions[static_cast<std::size_t>(target.index)]->displayTitle(presenter);
        case Kind::subAction: return std::nullopt;
        case Kind::completion:
            if (!inRange(target.index, completions.size())) return std::nullopt;
            return completions[static_cast<std::size_t>(target.index)];
        case Kind::chevron:
            if (target.key == "chevron.left" || target.key == "chevron.left.sub") return core::L("Previous page");
            if (target.key == "chevron.right" || target.key == "chevron.right.sub") return core::L("Next page");
            if (target.key == "chevron.down") return core::L("Show completions");
            if (target.key == "chevron.up") return core::L("Back to actions");
            return target.key;
        case Kind::search: return core::L("Search all actions");
    }
    return std::nullopt;
}

}  // namespace app
