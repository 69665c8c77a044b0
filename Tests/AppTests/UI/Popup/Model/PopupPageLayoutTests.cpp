/*
 * Checks how popup actions are measured and split into pages that fit a width budget. A button's
 * width comes from its icon or inline result, counted in graphemes; computePages adds those widths
 * to the fixed items and the chevrons, and computePagesThrough does the same up to a given page.
 * measuredBarWidth then serves as a cross-check that the pages, as drawn, stay inside the budget.
 * The last test covers a separate rule, what a single click on an action does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CoreTests/Actions/TestActions.hpp"
#include "QuorinAction/UI/Popup/Model/PopupGesturePolicy.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPageLayout.hpp"

namespace {

using app::PopupPageLayout;

/// Shows every action with its own icon.
class PlainPresenter final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& action) const override { return action.title(); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return action.icon(); }
};

// Only an action marked inlineResult is measured by its result text; for the others a result is
// ignored.
std::shared_ptr<testsupport::ConfiguredAction> makeAction(std::string id, core::ActionIcon icon, bool inlineResult = false) {
    auto action = std::make_shared<testsupport::ConfiguredAction>();
    action->actionId = std::move(id);
    action->actionIcon = std::move(icon);
    action->actionChrome = core::ActionChrome({.isInlineResult = inlineResult});
    return action;
}

// Each of these buttons is 34 wide at scale 1, the unit behind the page sums below. The ids run
// from a0, so results can be attached by id.
core::ActionList iconActions(int count) {
    core::ActionList actions;
    for (int i = 0; i < count; ++i) actions.push_back(makeAction("a" + std::to_string(i), core::ActionIcon::symbol("star")));
    return actions;
}

std::vector<std::size_t> pageSizes(const std::vector<core::ActionList>& pages) {
    std::vector<std::size_t> sizes;
    for (const auto& page : pages) sizes.push_back(page.size());
    return sizes;
}

// An inline result takes 16 + 7.8 per grapheme, kept between 34 and 166: "42" gives 31.6 and is
// raised to 34, while 30 characters give 250 and are cut to 166. A text icon of three or more
// graphemes takes 22 + 7.8 each, up to 125; with two it stays at 34, although the formula would
// give 37.6. The limits grow with the scale, so 166 becomes 332 at scale 2.
TEST(PopupPageLayout, ButtonWidthsByGraphemes) {
    const PlainPresenter presenter;
    struct Case {
        const char* name;
        core::ActionIcon icon;
        bool isInline;
        std::optional<std::string> result;
        double scale;
        double expected;
    };
    const Case cases[] = {
        {"icon only", core::ActionIcon::symbol("star"), false, std::nullopt, 1, 34},
        {"icon at scale 1.22", core::ActionIcon::symbol("star"), false, std::nullopt, 1.22, 34 * 1.22},
        {"short inline result", core::ActionIcon::symbol("sum"), true, "42", 1, 34},
        {"inline result capped", core::ActionIcon::symbol("sum"), true, std::string(30, 'x'), 1, 166},
        {"inline result capped at scale 2", core::ActionIcon::symbol("sum"), true, std::string(30, 'x'), 2, 332},
        {"inline result of 10 characters", core::ActionIcon::symbol("sum"), true, "0123456789", 1, 16 + 78},
        // One character each: e + combining acute, a family emoji sequence, a flag.
        {"inline result of combining marks and emoji", core::ActionIcon::symbol("sum"), true,
         "e\u0301e\u0301e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7", 1, 16 + 5 * 7.8},
        {"empty inline result is measured by its icon", core::ActionIcon::text("ABCD"), true, "", 1, 22 + 4 * 7.8},
        {"inline result of a plain action is ignored", core::ActionIcon::symbol("star"), false, std::string(30, 'x'), 1, 34},
        {"two-character text icon", core::ActionIcon::text("AB"), false, std::nullopt, 1, 34},
        {"three-character text icon", core::ActionIcon::text("ABC"), false, std::nullopt, 1, 45.4},
        {"text icon of two graphemes in many code points", core::ActionIcon::text("e\u0301\U0001F44D\U0001F3FD"), false,
         std::nullopt, 1, 34},
        {"long text icon capped", core::ActionIcon::text(std::string(20, 'W')), false, std::nullopt, 1, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto action = makeAction("x", c.icon, c.isInline);
        EXPECT_NEAR(PopupPageLayout::estimatedItemWidth(*action, c.result, c.scale, presenter), c.expected, 1e-9);
    }
}

TEST(PopupPageLayout, PagingWithChevronsAndFixedItemsBesideTheRow) {
    const PlainPresenter presenter;
    struct Case {
        const char* name;
        int count;
        double leading;
        double trailing;
        double budget;
        double scale;
        std::vector<std::size_t> expected;
    };
    // On a middle page 14 buttons and both chevrons take 476 + 58 = 534, and a 15th would make
    // 568, hence 15, 14, 11. With fixed items of 29 + 34 the row has 477 left: 13 buttons and one
    // chevron take 471. At scale 1.1 a button is 37.4 wide, so 14 take 523.6 and leave no room for
    // a chevron. A page takes at least one action, however small the budget.
    const Case cases[] = {
        {"no actions: one empty page", 0, 0, 0, 540, 1, {0}},
        {"fifteen fit without chevrons", 15, 0, 0, 540, 1, {15}},
        // The 15th still fits with its right chevron (476 + 34 + 29 = 539); the 16th, the last,
        // is tested without chevrons (510 + 34 = 544) and starts the second page.
        {"sixteen split after the fifteenth", 16, 0, 0, 540, 1, {15, 1}},
        {"equality still fits", 16, 0, 0, 544, 1, {16}},
        // Later pages reserve both chevrons (2 x 29) until their last action.
        {"three pages", 40, 0, 0, 540, 1, {15, 14, 11}},
        // The bar's own fixed items: completions 29 on the left, the search button 34 on the right.
        {"leading and trailing widths", 16, 29, 34, 540, 1, {13, 3}},
        {"scaled", 16, 0, 0, 540, 1.1, {13, 3}},
        {"a budget narrower than one button", 3, 0, 0, 20, 1, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto actions = iconActions(c.count);
        const auto pages = PopupPageLayout::computePages(actions, {}, c.leading, c.trailing, c.budget, c.scale, presenter);
        EXPECT_EQ(pageSizes(pages), c.expected);
        core::ActionList joined;
        for (const auto& page : pages) joined.insert(joined.end(), page.begin(), page.end());
        // Joined again, the pages must give the same actions in the same order, with none lost or
        // repeated.
        EXPECT_EQ(joined, actions);
        // The split through any page is the full split's beginning, and says whether more follow.
        for (std::size_t last = 0; last < pages.size() + 1; ++last) {
            const auto first = PopupPageLayout::computePagesThrough(actions, {}, c.leading, c.trailing, c.budget,
                                                                    c.scale, presenter, last);
            // The loop also asks for one page past the end, where the result must be the full
            // split with nothing more to follow. For three pages, last = 0 gives one page and more
            // to come; last = 3 gives all three and no more.
            const auto count = std::min(pages.size(), last + 1);
            EXPECT_EQ(first.pages, std::vector<core::ActionList>(pages.begin(), pages.begin() + count)) << last;
            EXPECT_EQ(first.morePages, pages.size() > last + 1) << last;
        }
        // Every page as drawn stays in the budget unless it holds a single action.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // A lone action may be wider than the budget, as with 34 against 20, so such pages are
            // left out of the check.
            if (pages[i].size() < 2) continue;
            // Chevrons are drawn only when there are several pages: the first page has no left one
            // and the last no right one.
            const bool paged = pages.size() > 1;
            EXPECT_LE(PopupPageLayout::measuredBarWidth(pages[i], {}, paged && i > 0, paged && i + 1 < pages.size(),
                                                        c.leading, c.trailing, c.scale, presenter),
                      c.budget + 1e-9);
        }
    }
}

TEST(PopupPageLayout, InlineResultsWidenTheirButtonsByActionID) {
    const PlainPresenter presenter;
    core::ActionList actions = iconActions(13);
    actions.push_back(makeAction("calc", core::ActionIcon::symbol("sum"), true));
    // a0 also has a result, but it is not an inline action, so its button must stay 34 wide.
    const PopupPageLayout::InlineResults results{{"calc", std::string(30, '9')}, {"a0", std::string(30, '9')}};
    // 13 x 34 = 442, plus the inline button's 166: over 540, so the inline button pages.
    EXPECT_EQ(pageSizes(PopupPageLayout::computePages(actions, results, 0, 0, 540, 1, presenter)),
              (std::vector<std::size_t>{13, 1}));
    // The two chevrons add 2 x 29 = 58. This function only measures, so a total above any budget
    // is returned as it is.
    EXPECT_EQ(PopupPageLayout::measuredBarWidth(actions, results, true, true, 10, 20, 1, presenter),
              10 + 20 + 442 + 166 + 58);
    // An empty result falls back to the icon, so all 14 buttons take 14 x 34 = 476 and fit on one
    // page.
    EXPECT_EQ(pageSizes(PopupPageLayout::computePages(actions, {{"calc", ""}}, 0, 0, 540, 1, presenter)),
              (std::vector<std::size_t>{14}));
}

// The wide button is 125 against a budget of 100. It closes the page before it and leaves no room
// after it, so its neighbours are split although two plain buttons would fit together. Alone, it
// must not be preceded by an empty page.
TEST(PopupPageLayout, AnActionWiderThanTheBudgetGetsAPageOfItsOwn) {
    const PlainPresenter presenter;
    core::ActionList actions = iconActions(2);
    actions.insert(actions.begin() + 1, makeAction("wide", core::ActionIcon::text(std::string(20, 'W'))));
    EXPECT_EQ(pageSizes(PopupPageLayout::computePages(actions, {}, 0, 0, 100, 1, presenter)),
              (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_EQ(pageSizes(PopupPageLayout::computePages({actions[1]}, {}, 0, 0, 100, 1, presenter)),
              (std::vector<std::size_t>{1}));
}

TEST(PopupGesturePolicy, OnlyGroupsThatShowSubActionsOpenTheSubBar) {
    using Behavior = core::ActionChrome::PopupBehavior;
    using Click = app::PopupGesturePolicy::SingleClick;
    struct Case {
        Behavior behavior;
        Click expected;
    };
    // Providing completions still counts as perform: a single click on such an action runs it and
    // does not open the sub-bar.
    const Case cases[] = {{Behavior::perform, Click::perform},
                          {Behavior::showSubActions, Click::openSubActions},
                          {Behavior::provideCompletions, Click::perform}};
    for (const auto& c : cases) {
        SCOPED_TRACE(core::toRaw(c.behavior));
        testsupport::ConfiguredAction action;
        action.actionChrome = core::ActionChrome({.popupBehavior = c.behavior});
        EXPECT_EQ(app::PopupGesturePolicy::of(action).singleClick, c.expected);
    }
}

}  // namespace
