#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Actions/Action.hpp"

namespace app {

/// Splits a row of action buttons into pages that fit a width budget, with paging chevrons. Widths
/// are estimated from character counts (graphemes), never measured with a font, so the split is
/// cheap and the same everywhere. Main thread (it reads the actions' chrome and display icons).
struct PopupPageLayout {
    PopupPageLayout() = delete;

    /// Inline result text by action id.
    using InlineResults = std::unordered_map<std::string, std::string>;

    /// One paging chevron, before scaling.
    static constexpr double chevronWidth = 29;
    /// Estimated width of one character of button text, before scaling.
    static constexpr double characterWidth = 7.8;

    /// One button: an inline result that is present and not empty sizes it by its text (capped);
    /// else a text icon of more than 2 characters; else the icon width.
    static double estimatedItemWidth(const core::Action& action, const std::optional<std::string>& inlineResult,
                                     double scale, const core::ActionPresenting& presenter);
    /// One page as drawn: its buttons, the chevrons present and the fixed items beside the row.
    static double measuredBarWidth(const core::ActionList& actions, const InlineResults& inlineResults,
                                   bool hasLeftChevron, bool hasRightChevron, double leadingWidth,
                                   double trailingWidth, double scale, const core::ActionPresenting& presenter);
    /// The pages in order (one empty page for no actions); a page is never empty otherwise, so an
    /// action wider than the budget gets a page of its own.
    static std::vector<core::ActionList> computePages(const core::ActionList& actions,
                                                      const InlineResults& inlineResults, double leadingWidth,
                                                      double trailingWidth, double maxBudget, double scale,
                                                      const core::ActionPresenting& presenter);

    /// The first pages of the same split, up to and including `lastPage` (the one on show): the
    /// split is greedy, so a page depends only on the buttons before and on it, and a long bar's
    /// later buttons are not measured. `morePages` tells whether pages follow the last one given.
    struct FirstPages {
        std::vector<core::ActionList> pages;
        bool morePages = false;
    };
    static FirstPages computePagesThrough(const core::ActionList& actions, const InlineResults& inlineResults,
                                          double leadingWidth, double trailingWidth, double maxBudget, double scale,
                                          const core::ActionPresenting& presenter, std::size_t lastPage);
    /// The same over a row read as far as the split needs: `at` gives the action at a position, or
    /// null past the end; the split reads one action past the last page given, at most.
    using RowAccess = std::function<const core::ActionPtr*(std::size_t)>;
    static FirstPages computePagesThrough(const RowAccess& at, const InlineResults& inlineResults,
                                          double leadingWidth, double trailingWidth, double maxBudget, double scale,
                                          const core::ActionPresenting& presenter, std::size_t lastPage);
};

}  // namespace app
