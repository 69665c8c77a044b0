/*
 * Sizes buttons from estimated text widths and splits a row of them into pages within a budget.
 * Both the split and the measurement of a finished page take their widths from the same helper, so
 * a page measured with the same results and scale comes out as the split counted it. The list
 * forms of the split hand over to the accessor form, which first tests whether the whole row fits
 * on one page without chevrons and only then walks it again, reserving chevron room page by page.
 * Positions and widths found by the first pass are reused by the second.
 */
#include "QuorinAction/UI/Popup/Model/PopupPageLayout.hpp"

#include <algorithm>
#include <variant>

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {

// Counts graphemes, not bytes, so an accented letter or an emoji counts once: 5 characters at
// scale 1 give 39.
double estimatedTextWidth(std::string_view text, double scale) {
    return static_cast<double>(core::text::graphemeCount(text)) * PopupPageLayout::characterWidth * scale;
}

// Text icons wider than this many characters make the button wider than an icon.
constexpr std::size_t iconTextCharacters = 2;
constexpr double textIconPadding = 22;
constexpr double textIconMaxWidth = 125;

/// The width rule over an inline result text that is given only for an action that shows one.
double pageItemWidth(const core::Action& action, const std::string* inlineResult, double scale,
                     const core::ActionPresenting& presenter) {
    // The floor for every branch below, so short texts never make a button narrower than an icon.
    const double buttonWidth = PopupMetrics::actionButtonWidth * scale;
    if (inlineResult && !inlineResult->empty()) {
        // Here the cap covers the text alone and the padding comes on top, so the widest result
        // button is 150 + 16 = 166 at scale 1. A 2-character result needs 15.6 + 16 = 31.6 and is
        // raised to 34.
        const double text = std::min(PopupMetrics::inlineResultMaxWidth * scale, estimatedTextWidth(*inlineResult, scale));
        return std::max(buttonWidth, 2 * PopupMetrics::inlineResultHorizontalPadding * scale + text);
    }
    // Held in a local because the pointer taken from its variant below points into it.
    const auto icon = action.displayIcon(presenter);
    if (const auto* text = std::get_if<core::ActionIcon::Text>(&icon.value)) {
        if (core::text::graphemeCount(text->text) > iconTextCharacters) {
            return std::max(buttonWidth, std::min(textIconPadding * scale + estimatedTextWidth(text->text, scale),
                                                  textIconMaxWidth * scale));
        }
    }
    return buttonWidth;
}

/// The width of a button with its inline result: the chrome (a copy of its fields) is asked only
/// for an action that has a result to show.
double pageItemWidth(const core::Action& action, const PopupPageLayout::InlineResults& results, double scale,
                     const core::ActionPresenting& presenter) {
    // Stays null unless the action has an entry and its chrome shows inline results; null selects
    // the icon rules.
    const std::string* text = nullptr;
    if (!results.empty()) {
        const auto found = results.find(action.id());
        if (found != results.end() && action.chrome().isInlineResult()) text = &found->second;
    }
    return pageItemWidth(action, text, scale, presenter);
}

}  // namespace

double PopupPageLayout::estimatedItemWidth(const core::Action& action, const std::optional<std::string>& inlineResult,
                                           double scale, const core::ActionPresenting& presenter) {
    // An empty string may still pass here; the shared width rule then falls back to the icon.
    const bool shows = inlineResult && action.chrome().isInlineResult();
    return pageItemWidth(action, shows ? &*inlineResult : nullptr, scale, presenter);
}

double PopupPageLayout::measuredBarWidth(const core::ActionList& actions, const InlineResults& inlineResults,
                                         bool hasLeftChevron, bool hasRightChevron, double leadingWidth,
                                         double trailingWidth, double scale, const core::ActionPresenting& presenter) {
    double width = leadingWidth + trailingWidth;
    for (const auto& action : actions) {
        width += pageItemWidth(*action, inlineResults, scale, presenter);
    }
    if (hasLeftChevron) width += chevronWidth * scale;
    if (hasRightChevron) width += chevronWidth * scale;
    return width;
}

std::vector<core::ActionList> PopupPageLayout::computePages(const core::ActionList& actions,
                                                            const InlineResults& inlineResults, double leadingWidth,
                                                            double trailingWidth, double maxBudget, double scale,
                                                            const core::ActionPresenting& presenter) {
    // A split makes at most one page per action, so a last page equal to the action count is never
    // passed and the walk runs to the end of the row.
    return computePagesThrough(actions, inlineResults, leadingWidth, trailingWidth, maxBudget, scale, presenter,
                               actions.size())
        .pages;
}

PopupPageLayout::FirstPages PopupPageLayout::computePagesThrough(const core::ActionList& actions,
                                                                 const InlineResults& inlineResults,
                                                                 double leadingWidth, double trailingWidth,
                                                                 double maxBudget, double scale,
                                                                 const core::ActionPresenting& presenter,
                                                                 std::size_t lastPage) {
    // Returns pointers into the caller's list, which outlives this call; the index check supplies
    // the null that ends the walk.
    const RowAccess at = [&actions](std::size_t i) { return i < actions.size() ? &actions[i] : nullptr; };
    return computePagesThrough(at, inlineResults, leadingWidth, trailingWidth, maxBudget, scale, presenter, lastPage);
}

PopupPageLayout::FirstPages PopupPageLayout::computePagesThrough(const RowAccess& at,
                                                                 const InlineResults& inlineResults,
                                                                 double leadingWidth, double trailingWidth,
                                                                 double maxBudget, double scale,
                                                                 const core::ActionPresenting& presenter,
                                                                 std::size_t lastPage) {
    // The row as the walk reaches it, each position read once (a lazy row resolves as it is
    // read), and the widths as the walk needs them; the one-page test stops as soon as the row
    // overflows.
    std::vector<const core::ActionPtr*> rows;
    std::vector<double> widths;
    rows.reserve(32);
    widths.reserve(32);
    bool ended = false;
    // Reads positions strictly in order and remembers the end, so the accessor is not asked again
    // after its first null. The pointers it returned are kept and dereferenced later, so they must
    // stay valid until the split returns.
    const auto row = [&](std::size_t i) -> const core::ActionPtr* {
        while (rows.size() <= i && !ended) {
            if (const auto* action = at(rows.size())) {
                rows.push_back(action);
            } else {
                ended = true;
            }
        }
        return i < rows.size() ? rows[i] : nullptr;
    };
    // Valid only for a position that `row` has found, since the action is dereferenced without a
    // null test. Earlier widths are filled in first, so index and position always match.
    const auto widthAt = [&](std::size_t i) {
        while (widths.size() <= i) widths.push_back(pageItemWidth(**row(widths.size()), inlineResults, scale, presenter));
        return widths[i];
    };
    if (!row(0)) return {{core::ActionList()}, false};
    double total = leadingWidth + trailingWidth;
    bool fits = true;
    std::size_t count = 0;
    // With no fixed items and a budget of 540, 15 icon buttons at scale 1 total 510 and fit, while
    // the 16th brings 544 and ends the test. A total equal to the budget still fits.
    for (; fits && row(count); ++count) {
        total += widthAt(count);
        fits = total <= maxBudget;
    }
    // The loop can end with `fits` true only at the end of the row, so `count` is then the full
    // number of actions.
    if (fits) {
        core::ActionList all;
        all.reserve(count);
        for (std::size_t i = 0; i < count; ++i) all.push_back(*rows[i]);
        return {{std::move(all)}, false};
    }

    const double chevron = chevronWidth * scale;
    FirstPages result;
    auto& pages = result.pages;
    core::ActionList current;
    current.reserve(count);  // the first page holds fewer than the row before it overflowed
    double running = 0;
    for (std::size_t i = 0; row(i); ++i) {
        // Looks one position ahead, because the final action needs no right chevron and may fit
        // where one with followers would not.
        const bool isLast = !row(i + 1);
        // The chevrons this page would need if this action ended it.
        const int chevrons = pages.empty() ? (isLast ? 0 : 1) : (isLast ? 1 : 2);
        // For 40 icon buttons and a budget of 540, the first page reserves 29 and takes 15 (510 +
        // 29 = 539), the second reserves 58 and takes 14 (476 + 58 = 534), and the last holds the
        // other 11.
        const double allowance = leadingWidth + trailingWidth + chevrons * chevron;
        const double width = widthAt(i);
        // The empty test lets a page accept its first action whatever its width; without it, an
        // action wider than the budget would push an empty page.
        if (!current.empty() && running + width + allowance > maxBudget) {
            pages.push_back(std::move(current));
            // `lastPage` counts from zero, so 0 stops after one page. The action at `i` is still
            // unplaced here, which is what proves that more pages follow.
            if (pages.size() > lastPage) {
                result.morePages = true;
                return result;
            }
            // `current` was moved from, so it is assigned afresh, starting with the action that
            // did not fit.
            current = {*rows[i]};
            running = width;
        } else {
            current.push_back(*rows[i]);
            running += width;
        }
    }
    // Every pass leaves at least its own action in `current`, so this last page is not empty.
    pages.push_back(std::move(current));
    return result;
}

}  // namespace app
