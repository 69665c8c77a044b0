#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/BarActionList.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHoverTarget.hpp"

namespace app {

/// The stored settings the action bar is laid out with.
struct PopupBarSettings {
    int popupScale = 3;
    int barWidthLevel = 3;
    bool contextualActionsEnabled = true;
    std::set<std::string> disabledContextualIDs;
    std::string theme = "classic";
    std::string themeColor = "system";

    static PopupBarSettings read(const core::SettingsStore& settings);
    bool operator==(const PopupBarSettings&) const = default;
};

/// Which positions of one showing's bar list hold a button, each found once: the showing bounds
/// its first inline results with them and the bar lays itself out again on every inline result,
/// and finding one asks the action's chrome and its groups. The rule is the layout's (buttons:
/// no completion provider, nothing hidden for pasting, groups only with a member among the
/// actions, and no member of any group); the paste flag, which a showing may learn late, is
/// applied to the answer rather than kept in it. Main thread, like the list.
class PopupBarButtons final {
public:
    explicit PopupBarButtons(std::shared_ptr<core::BarActionList> list);

    core::BarActionList& list() const { return *list_; }
    const std::shared_ptr<core::BarActionList>& sharedList() const { return list_; }
    /// Whether the action at `position` is a button; false past the end.
    bool isDisplayed(std::size_t position, std::optional<bool> canPaste);

private:
    enum : std::uint8_t {
        read = 1, completions = 2, group = 4, pasteKnown = 8, needsPaste = 16, placedKnown = 32, placed = 64
    };
    std::shared_ptr<core::BarActionList> list_;
    std::vector<std::uint8_t> facts_;  // by position: what has been found of it
};

/// The action bar of one showing, as numbers: which actions are buttons, how they split into
/// the contextual island and the paged standard island, the width budgets, and the page shown.
/// Widths are estimated from character counts (the page layout's rule), never measured. Pure;
/// main thread (it reads the actions' chrome).
struct PopupBarLayout {
    using InlineResults = std::map<std::string, std::string>;

    struct Input {
        core::ActionList actions;  // the bar's actions, in bar order, when no `list` is given
        /// The bar's actions read only as far as the layout needs: the contextual ones and the
        /// standard island through the page on show, and one more to know whether a page follows.
        std::shared_ptr<core::BarActionList> list;
        /// The showing's buttons found so far, over `list` (which may then be left out); the
        /// layout finds the rest in it, so later layouts of the showing ask none again.
        std::shared_ptr<PopupBarButtons> buttons;
        std::optional<bool> canPaste;
        InlineResults inlineResults;
        PopupBarSettings settings;
        bool hasCompletions = false;
        int currentPage = 0;
        /// The contextual classifier for a list that does not lead with its contextual actions;
        /// null asks each action (`Action::isContextual`).
        std::function<bool(const core::ActionPtr&)> isContextual = nullptr;
    };

    double scale = 1;
    core::ActionList contextualActions;
    double maxBarBudget = 0;
    double contextualIslandWidth = 0;
    double standardMaxBudget = 0;
    /// The standard island's pages up to the one on show: later pages are not split until shown.
    std::vector<core::ActionList> pages;
    bool morePages = false;  // pages follow the last of `pages`
    int currentPage = 0;     // clamped into the pages
    core::ActionList pagedStandardActions;
    /// The contextual actions, then the current page: what `PopupHoverTarget::action` indexes.
    core::ActionList visibleBarActions;

    static PopupBarLayout compute(const Input& input, const core::ActionPresenting& presenter);

    bool hasLeftChevron() const { return currentPage >= 1; }
    bool hasRightChevron() const { return currentPage < static_cast<int>(pages.size()) - 1 || morePages; }

    /// Cut and paste are hidden exactly when the target is known not to take a paste.
    static bool hiddenForPasteAvailability(const core::Action& action, std::optional<bool> canPaste);
    /// The buttons: no completion provider, nothing hidden for pasting, groups only with a
    /// member among the actions, and no member of any group; bar order kept.
    static core::ActionList filterDisplayActions(const core::ActionList& actions, std::optional<bool> canPaste);
    /// How many of the list's first positions the bar can show when it opens: its contextual
    /// actions, then as many buttons as a first page of the bar's width level could hold at their
    /// narrowest, and one more. None when the list is not classified: its contextual actions may
    /// stand anywhere.
    static std::optional<std::size_t> positionsOnShow(PopupBarButtons& buttons, std::optional<bool> canPaste,
                                                      int barWidthLevel);
    /// A group's button or one that launches AI: it opens the sub-bar on a dwell and enters a
    /// scoped search on a click.
    static bool isGroupLike(const core::Action& action);
    /// The page shown once the number of pages changed: never past the last.
    static int clampedPage(int currentPage, int totalPages);
    /// The first word-completion provider's words for the trimmed selection; none when it is
    /// off for the context (later providers are not asked).
    static std::vector<std::string> resolveCompletions(const core::ActionList& actions,
                                                       const core::ActionContext& context);
    static std::vector<std::string> resolveCompletions(core::BarActionList& list, const core::ActionContext& context);
    /// What assistive technology calls an action's button: its display title, and for an inline
    /// result that has its text, ": " and the text.
    static std::string accessibilityLabel(const core::Action& action, const core::ActionPresenting& presenter,
                                          const InlineResults& inlineResults);
    /// The tooltip of a bar element; none for targets out of range and for sub-bar buttons.
    static std::optional<std::string> tooltipText(const PopupHoverTarget& target,
                                                  const core::ActionList& visibleBarActions,
                                                  const std::vector<std::string>& completions,
                                                  const core::ActionPresenting& presenter);
};

}  // namespace app
