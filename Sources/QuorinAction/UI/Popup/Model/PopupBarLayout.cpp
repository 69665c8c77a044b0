/*
 * Decides what the popup bar shows: which actions are displayed, how they divide between the
 * contextual and standard islands, and which page of the standard ones is current.
 * `PopupBarButtons` answers the display question per list position and remembers what it read, so
 * `compute` and `positionsOnShow` can share one instance without asking twice. `compute` settles
 * the contextual island first, because its width determines the budget left for the standard
 * pages, which are then read from the list on demand. The completions, label and tooltip helpers
 * serve the same bar's actions.
 */
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"

#include <algorithm>
#include <functional>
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

// Takes a snapshot: a setting changed afterwards reaches the layout only through another read.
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
    // An unknown paste state (`nullopt`) does not equal false, so the action stays until pasting
    // is known to be impossible.
    return canPaste == false && dynamic_cast<const core::PasteRequiringAction*>(&action) != nullptr;
}

PopupBarButtons::PopupBarButtons(std::shared_ptr<core::BarActionList> list) : list_(std::move(list)) {
    facts_.reserve(64);  // more than a bar reads as it opens
}

// Answers from a set of flags per position, filled in stages so that the costlier questions are
// put only to actions that pass the earlier ones. What is stored are facts about the action, not
// the final answer, so the same instance can be asked again with a different `canPaste`.
bool PopupBarButtons::isDisplayed(std::size_t position, std::optional<bool> canPaste) {
    if (position >= facts_.size() || !(facts_[position] & read)) {
        const auto* action = list_->at(position);
        if (!action) return false;
        // Positions skipped over get 0, which reads as not yet looked at, so they can be asked in
        // any order.
        if (position >= facts_.size()) facts_.resize(position + 1, 0);
        const auto behavior = list_->popupBehavior(position);
        facts_[position] |= read | (behavior == Behavior::provideCompletions ? completions : 0) |
                            (behavior == Behavior::showSubActions ? group : 0);
    }
    // Bound after the resize above, which may move the storage and would leave an earlier
    // reference dangling.
    auto& facts = facts_[position];
    if (facts & completions) return false;
    if (canPaste == false) {
        if (!(facts & pasteKnown)) {
            // Passes false whatever the caller's state, so the result tells purely whether the
            // action needs pasting and can be kept.
            const bool needs = PopupBarLayout::hiddenForPasteAvailability(**list_->at(position), false);
            facts |= pasteKnown | (needs ? needsPaste : 0);
        }
        if (facts & needsPaste) return false;
    }
    if (!(facts & placedKnown)) {
        // A group shows with a member among the actions; a member shows only in its group's sub-bar.
        const bool shows = (facts & group) ? list_->hasListedMember(position) : !list_->isListedMember(position);
        facts |= placedKnown | (shows ? placed : 0);
    }
    return facts & placed;
}

core::ActionList PopupBarLayout::filterDisplayActions(const core::ActionList& actions, std::optional<bool> canPaste) {
    PopupBarButtons buttons(core::BarActionList::of(actions));
    core::ActionList kept;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (buttons.isDisplayed(i, canPaste)) kept.push_back(actions[i]);
    }
    return kept;
}

// Returns the position just past the last one the first page can need, or none when the list gives
// no leading count. The count starts after the leading actions, and undisplayed positions are
// passed over without using up room: with 3 leading, room for 2 and positions 3 and 5 displayed,
// the result is 6. A list that ends sooner gives its end.
std::optional<std::size_t> PopupBarLayout::positionsOnShow(PopupBarButtons& buttons, std::optional<bool> canPaste,
                                                           int barWidthLevel) {
    const auto leading = buttons.list().leadingCount();
    if (!leading) return std::nullopt;
    // The scale multiplies the budget and the buttons alike, and no button is narrower than an
    // icon's; the search button beside the page takes one button's room: what it leaves is the
    // one more.
    const auto mostPerPage =
        static_cast<std::size_t>(PopupMetrics::barWidth(barWidthLevel) / PopupMetrics::actionButtonWidth);
    std::size_t position = *leading;
    for (std::size_t shown = 0; shown < mostPerPage && buttons.list().at(position); ++position) {
        if (buttons.isDisplayed(position, canPaste)) ++shown;
    }
    return position;
}

bool PopupBarLayout::isGroupLike(const core::Action& action) {
    return PopupGesturePolicy::of(action).singleClick == PopupGesturePolicy::SingleClick::openSubActions ||
           action.chrome().launchesAI();
}

int PopupBarLayout::clampedPage(int currentPage, int totalPages) {
    // With no pages the inner minimum is -1 and the outer maximum brings it back to 0; page 4 of 3
    // pages becomes 2.
    return std::max(0, std::min(currentPage, totalPages - 1));
}

PopupBarLayout PopupBarLayout::compute(const Input& input, const core::ActionPresenting& presenter) {
    PopupBarLayout layout;
    const double m = PopupMetrics::scaleMultiplier(input.settings.popupScale);
    layout.scale = m;
    std::optional<PopupBarButtons> own;
    // Buttons handed in bring the facts they have already read; otherwise `own` holds fresh ones
    // for the length of this call, over the given list or one made from `actions`.
    auto& buttons = input.buttons ? *input.buttons : own.emplace(input.list ? input.list : core::BarActionList::of(input.actions));
    auto* const list = &buttons.list();
    const auto displayed = [&](std::size_t position) { return buttons.isDisplayed(position, input.canPaste); };

    // The standard island's buttons in `list`, found as the pages read them.
    std::vector<const core::ActionPtr*> standard;
    standard.reserve(32);
    std::size_t scan = 0;
    std::vector<char> leads;  // by position, when the layout classifies the list itself
    // With contextual actions switched off the count is 0, so the loop below adds none and the
    // standard scan starts at the list's head.
    const auto leading = input.settings.contextualActionsEnabled ? list->leadingCount() : std::optional<std::size_t>(0);
    if (leading) {
        // The list leads with its contextual actions: they are its first `leading` positions.
        for (std::size_t i = 0; i < *leading; ++i) {
            if (displayed(i)) layout.contextualActions.push_back(*list->at(i));
        }
        // Starting the standard scan past the leading positions keeps a contextual action from
        // appearing in both islands.
        if (!layout.contextualActions.empty()) scan = *leading;
    } else {
        // Each action is classified once; its answer decides both islands.
        for (std::size_t i = 0; list->at(i); ++i) {
            const auto& action = *list->at(i);
            // The order spares hidden and disabled actions the contextual question. A displayed
            // action whose contextual use is disabled gets a false here and so falls to the
            // standard island.
            leads.push_back(displayed(i) && !input.settings.disabledContextualIDs.contains(action->id()) &&
                            (input.isContextual ? input.isContextual(action) : action->isContextual()));
            if (leads.back()) layout.contextualActions.push_back(action);
        }
    }
    // Gives the i-th standard action, moving `scan` forward just far enough to find it and keeping
    // those found for repeated reads. A null marks the end of the list. The stored pointers come
    // from `at`, so they must stay valid while later positions are read.
    const PopupPageLayout::RowAccess standardAt = [&](std::size_t i) -> const core::ActionPtr* {
        while (standard.size() <= i) {
            const auto* action = list->at(scan);
            if (!action) return nullptr;
            if ((leads.empty() || !leads[scan]) && displayed(scan)) standard.push_back(action);
            ++scan;
        }
        return standard[i];
    };

    const PopupPageLayout::InlineResults inlineResults(input.inlineResults.begin(), input.inlineResults.end());
    layout.maxBarBudget = PopupMetrics::barWidth(input.settings.barWidthLevel) * m;
    for (const auto& action : layout.contextualActions) {
        const auto found = input.inlineResults.find(action->id());
        const auto inlineText = found == input.inlineResults.end() ? std::nullopt : std::optional(found->second);
        // An inline result's text goes into the estimate, so the contextual island widens, and the
        // standard budget shrinks, as results arrive.
        layout.contextualIslandWidth += PopupPageLayout::estimatedItemWidth(*action, inlineText, m, presenter);
    }
    const double buttonWidth = PopupMetrics::actionButtonWidth * m;
    // The standard island keeps room for three buttons even when the contextual one uses up the
    // bar. Say the budget is 300, the contextual island 220, the gap 8 and a button 40: 72 would
    // be left, so 120 is used and the two islands together exceed the budget.
    layout.standardMaxBudget =
        layout.contextualActions.empty()
            ? layout.maxBarBudget
            : std::max(3 * buttonWidth,
                       layout.maxBarBudget - layout.contextualIslandWidth - PopupMetrics::splitIslandGap * m);
    const double leadingWidth = input.hasCompletions ? PopupPageLayout::chevronWidth * m : 0;
    // Split only through the page on show: later buttons are not read until their page is.
    auto split = PopupPageLayout::computePagesThrough(standardAt, inlineResults, leadingWidth, buttonWidth,
                                                      layout.standardMaxBudget, m, presenter,
                                                      static_cast<std::size_t>(std::max(0, input.currentPage)));
    layout.pages = std::move(split.pages);
    layout.morePages = split.morePages;
    // The list may yield fewer pages than the requested one, for instance after actions dropped
    // out, so the index is clamped before it is used; with no pages the standard part stays empty.
    layout.currentPage = clampedPage(input.currentPage, static_cast<int>(layout.pages.size()));
    if (!layout.pages.empty()) layout.pagedStandardActions = layout.pages[static_cast<std::size_t>(layout.currentPage)];
    // Contextual actions come first, then the current page; `tooltipText` looks up an action's
    // hover index in a list of this order.
    layout.visibleBarActions = layout.contextualActions;
    layout.visibleBarActions.insert(layout.visibleBarActions.end(), layout.pagedStandardActions.begin(),
                                    layout.pagedStandardActions.end());
    return layout;
}

std::vector<std::string> PopupBarLayout::resolveCompletions(const core::ActionList& actions,
                                                            const core::ActionContext& context) {
    return resolveCompletions(*core::BarActionList::of(actions), context);
}

std::vector<std::string> PopupBarLayout::resolveCompletions(core::BarActionList& list,
                                                            const core::ActionContext& context) {
    const auto action = list.firstCompletionProvider();
    const auto* provider = dynamic_cast<const core::WordCompletionProviding*>(action.get());
    // The cast of a null action gives null as well, so a list without a provider ends here, and a
    // disabled provider is not asked to fetch.
    if (!provider || !provider->isEnabled(context)) return {};
    return provider->fetchCompletions(core::text::trim(context.selection.text));
}

std::string PopupBarLayout::accessibilityLabel(const core::Action& action, const core::ActionPresenting& presenter,
                                               const InlineResults& inlineResults) {
    auto label = action.displayTitle(presenter);
    if (action.chrome().isInlineResult()) {
        // A result not yet in the map leaves the plain title; one that is there reads as "Title:
        // result".
        if (const auto found = inlineResults.find(action.id()); found != inlineResults.end()) label += ": " + found->second;
    }
    return label;
}

std::optional<std::string> PopupBarLayout::tooltipText(const PopupHoverTarget& target,
                                                       const core::ActionList& visibleBarActions,
                                                       const std::vector<std::string>& completions,
                                                       const core::ActionPresenting& presenter) {
    using Kind = PopupHoverTarget::Kind;
    // A hover index outside its list gives no tooltip instead of reading past the end.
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
            // An unrecognised chevron key is shown as it stands.
            return target.key;
        case Kind::search: return core::L("Search all actions");
    }
    return std::nullopt;
}

}  // namespace app
