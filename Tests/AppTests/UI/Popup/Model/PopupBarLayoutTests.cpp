/*
 * Checks how the popup bar turns a list of actions into islands, pages, chevrons, tooltips and
 * completions. Tests fill a PopupBarLayout::Input, let compute() lay it out and compare action
 * ids, page sizes and widths with tables. Two tests run compute() twice, once on a plain list and
 * once on a lazy or shared source, and require equal results, so the plain list serves as the
 * reference. The widths rest on an icon button 34 wide and a default bar of 540, from which page
 * sizes and budgets follow.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "Core/Actions/ActionRegistry.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"

namespace {

using app::PopupBarLayout;
using app::PopupHoverTarget;
using namespace bartest;

// Fields not set here, such as canPaste, the lazy list and the shared buttons, keep their
// defaults; a test that needs them sets them on the returned value.
PopupBarLayout::Input input(core::ActionList actions, app::PopupBarSettings settings = {}, int page = 0) {
    PopupBarLayout::Input in;
    in.actions = std::move(actions);
    in.settings = std::move(settings);
    in.currentPage = page;
    return in;
}

TEST(PopupBarLayout, DisplayedActionsDropCompletionsPasteWhenRefusedMemberlessGroupsAndMembers) {
    const auto copy = plain("copy");
    const auto pasteAction = paste("paste");
    const auto member = plain("member");
    const auto withMember = group("group.full", {"member"});
    // No list below holds an action with the id "absent", so this group has nothing to show.
    const auto empty = group("group.empty", {"absent"});
    const auto completion = std::make_shared<CompletionAction>("complete", std::vector<std::string>{"word"});
    struct Case {
        const char* name;
        core::ActionList actions;
        std::optional<bool> canPaste;
        std::vector<std::string> expected;
    };
    // An unknown paste state is treated like a possible one; paste is hidden just on an explicit
    // false. Membership is judged against the whole list, so a member standing before its group is
    // dropped as well.
    const Case cases[] = {
        {"no actions", {}, std::nullopt, {}},
        {"paste unknown stays", {copy, pasteAction}, std::nullopt, {"copy", "paste"}},
        {"paste possible stays", {copy, pasteAction}, true, {"copy", "paste"}},
        {"paste refused is hidden", {copy, pasteAction}, false, {"copy"}},
        {"a group without members is hidden", {empty, copy}, std::nullopt, {"copy"}},
        {"a group's member shows only in its group", {withMember, member, copy}, std::nullopt, {"group.full", "copy"}},
        {"a member before its group is still hidden", {member, withMember}, std::nullopt, {"group.full"}},
        {"the completion provider is never a button", {completion, copy}, std::nullopt, {"copy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(PopupBarLayout::filterDisplayActions(c.actions, c.canPaste)), c.expected);
    }
}

// The standard island gets what the contextual one and a gap of 8 leave: two icons take 68, so 540
// - 68 - 8 = 464. It never falls below three buttons: 340 - 375 - 8 would be negative, and 3 * 34
// = 102 is used. Without contextual actions there is no gap to take off.
TEST(PopupBarLayout, IslandsAndBudgetsKeepTheStandardIslandAtThreeButtonsAtLeast) {
    const PlainPresenter presenter;
    const auto calc = contextual("builtin.calculate");
    const auto link = contextual("builtin.openurl");
    const auto wideCalc = contextual("builtin.calculate", std::string(20, 'x'));
    const auto wideLink = contextual("builtin.openurl", std::string(20, 'y'));
    const auto wideDate = contextual("builtin.calendar", std::string(20, 'z'));
    const auto copy = plain("copy");
    struct Case {
        const char* name;
        core::ActionList actions;
        app::PopupBarSettings settings;
        std::vector<std::string> contextual;
        std::vector<std::string> standard;
        double maxBudget;
        double contextualWidth;
        double standardBudget;
    };
    app::PopupBarSettings off;
    off.contextualActionsEnabled = false;
    app::PopupBarSettings disabledCalc;
    // Disabling an id here does not remove the action; it moves to the standard island and keeps
    // its place in the order.
    disabledCalc.disabledContextualIDs = {"builtin.calculate"};
    app::PopupBarSettings narrow;
    narrow.barWidthLevel = 1;
    app::PopupBarSettings smaller;
    smaller.popupScale = 2;
    app::PopupBarSettings unknown;
    // Both values lie outside the known levels and must give the default budget of 540 instead of
    // failing.
    unknown.popupScale = 9;
    unknown.barWidthLevel = 0;
    const Case cases[] = {
        {"no contextual actions", {copy}, {}, {}, {"copy"}, 540, 0, 540},
        {"two contextual icons", {copy, calc, link}, {}, {"builtin.calculate", "builtin.openurl"}, {"copy"}, 540, 68,
         540 - 68 - 8},
        {"contextual switched off", {copy, calc, link}, off, {}, {"copy", "builtin.calculate", "builtin.openurl"}, 540, 0,
         540},
        {"a disabled contextual id is standard", {calc, link, copy}, disabledCalc, {"builtin.openurl"},
         {"builtin.calculate", "copy"}, 540, 34, 540 - 34 - 8},
        {"wide contextual island: three-button floor", {wideCalc, wideLink, wideDate, copy}, narrow,
         {"builtin.calculate", "builtin.openurl", "builtin.calendar"}, {"copy"}, 340, 375, 102},
        {"scale level 2 is 0.925", {copy}, smaller, {}, {"copy"}, 540 * 0.925, 0, 540 * 0.925},
        {"unknown levels fall back", {copy}, unknown, {}, {"copy"}, 540, 0, 540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = PopupBarLayout::compute(input(c.actions, c.settings), presenter);
        EXPECT_EQ(ids(layout.contextualActions), c.contextual);
        EXPECT_EQ(ids(layout.pagedStandardActions), c.standard) << "the standard island fits one page";
        // The budgets come out of floating-point products such as 540 * 0.925 = 499.5, so they are
        // compared with a tolerance of a few units in the last place.
        EXPECT_DOUBLE_EQ(layout.maxBarBudget, c.maxBudget);
        EXPECT_DOUBLE_EQ(layout.contextualIslandWidth, c.contextualWidth);
        EXPECT_DOUBLE_EQ(layout.standardMaxBudget, c.standardBudget);
    }
}

// Pages are split just as far as needed: showing page 0 of twenty icons yields one page of 14 and
// a right chevron, and the 6 others are split off when a later page is asked for. The number of
// pages is therefore not a total; the chevron tells that more follows.
TEST(PopupBarLayout, PagesChevronsAndThePageClampedWhenPagesShrink) {
    const PlainPresenter presenter;
    core::ActionList twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(plain("a" + std::to_string(i)));
    struct Case {
        const char* name;
        core::ActionList actions;
        int page;
        std::vector<std::size_t> pageSizes;
        int shownPage;
        bool left;
        bool right;
        std::size_t visible;
    };
    const Case cases[] = {
        {"no actions: one empty page", {}, 0, {0}, 0, false, false, 0},
        {"twenty icons, first page: the second is not split yet", twenty, 0, {14}, 0, false, true, 14},
        {"twenty icons, last page", twenty, 1, {14, 6}, 1, true, false, 6},
        {"a page past the last shows the last", twenty, 4, {14, 6}, 1, true, false, 6},
        {"a single page has no chevrons", core::ActionList(twenty.begin(), twenty.begin() + 5), 3, {5}, 0, false, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = PopupBarLayout::compute(input(c.actions, {}, c.page), presenter);
        std::vector<std::size_t> sizes;
        for (const auto& page : layout.pages) sizes.push_back(page.size());
        EXPECT_EQ(sizes, c.pageSizes);
        EXPECT_EQ(layout.currentPage, c.shownPage);
        EXPECT_EQ(layout.hasLeftChevron(), c.left);
        EXPECT_EQ(layout.hasRightChevron(), c.right);
        EXPECT_EQ(layout.visibleBarActions.size(), c.visible);
    }
    // The arguments are the wanted page, counted from 0, and the number of pages: page 2 of 2
    // becomes 1, and a negative page becomes 0.
    EXPECT_EQ(PopupBarLayout::clampedPage(2, 2), 1) << "three pages dropping to two while the third shows";
    EXPECT_EQ(PopupBarLayout::clampedPage(2, 1), 0);
    EXPECT_EQ(PopupBarLayout::clampedPage(-1, 3), 0);
}

TEST(PopupBarLayout, TheCatalogueListReadLazilyLaysOutAsTheWholeList) {
    // Declared first and so destroyed last: the queue outlives the store and the registry below.
    core::ScopedMainQueue queue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    core::ActionRegistry registry{store, "/nonexistent/icons", core::ContextualActionClassifier::isContextual};
    // The order is chosen to make reading ahead necessary: one member follows its group directly,
    // the other comes after thirty plain actions, and so do both contextual actions. A lazy reader
    // that stopped after the first page would miss them. Left as standard buttons are group.full,
    // paste and the thirty plain ones, 32 in all, or 31 when paste is refused.
    registry.registerAction(group("group.full", {"member1", "member2"}));
    registry.registerAction(plain("member1"));
    registry.registerAction(group("group.empty", {"absent"}));
    registry.registerAction(std::make_shared<CompletionAction>("complete", std::vector<std::string>{"word"}));
    registry.registerAction(paste("paste"));
    for (int i = 0; i < 30; ++i) registry.registerAction(plain("a" + std::to_string(i)));
    registry.registerAction(contextual("builtin.calculate"));
    registry.registerAction(plain("member2"));
    registry.registerAction(contextual("builtin.openurl"));
    core::ActionContext context;
    context.selection.text = "text";
    const PlainPresenter presenter;
    for (const auto canPaste : {std::optional<bool>(), std::optional<bool>(false)}) {
        for (int page = 0; page < 4; ++page) {
            // Testing whether the optional holds a value is enough here, since the one value it
            // takes in this loop is false.
            SCOPED_TRACE(testing::Message() << "page " << page << (canPaste ? ", cannot paste" : ""));
            auto whole = registry.availableActions(context);
            // availableActions() is not told about pasting, so the reference list drops the paste
            // actions by hand, while barActions() below gets the same condition as an argument.
            if (canPaste == false) {
                std::erase_if(whole, [](const core::ActionPtr& action) {
                    return dynamic_cast<const core::PasteRequiringAction*>(action.get()) != nullptr;
                });
            }
            auto eager = input(whole, {}, page);
            eager.canPaste = canPaste;
            auto lazy = input({}, {}, page);
            // An empty optional differs from false, so an unknown paste state asks for the paste
            // actions too.
            lazy.list = registry.barActions(context, canPaste != false);
            lazy.canPaste = canPaste;
            const auto expected = PopupBarLayout::compute(eager, presenter);
            const auto laidOut = PopupBarLayout::compute(lazy, presenter);
            // Guards the test itself: were everything to fit on one page, the lazy path would have
            // nothing left to read later and the comparison would prove little.
            if (page == 0) {
                EXPECT_TRUE(expected.hasRightChevron()) << "the standard actions fill more than a page";
            }
            EXPECT_EQ(ids(laidOut.contextualActions), (std::vector<std::string>{"builtin.calculate", "builtin.openurl"}));
            EXPECT_EQ(ids(laidOut.contextualActions), ids(expected.contextualActions));
            // Has to stop the test on a mismatch, as the loop below indexes both page lists with
            // the same counter.
            ASSERT_EQ(laidOut.pages.size(), expected.pages.size());
            for (std::size_t i = 0; i < laidOut.pages.size(); ++i) EXPECT_EQ(ids(laidOut.pages[i]), ids(expected.pages[i]));
            EXPECT_EQ(laidOut.currentPage, expected.currentPage);
            EXPECT_EQ(laidOut.hasRightChevron(), expected.hasRightChevron());
            EXPECT_EQ(laidOut.hasLeftChevron(), expected.hasLeftChevron());
            EXPECT_EQ(ids(laidOut.visibleBarActions), ids(expected.visibleBarActions));
        }
    }
}

/// A classified list (no contextual action leading) that counts the questions about each
/// position's groups: the part of finding a button that reads other rows of the catalogue.
class GroupCountingList final : public core::BarActionList {
public:
    explicit GroupCountingList(core::ActionList actions) : list_(core::BarActionList::of(std::move(actions))) {}
    const core::ActionPtr* at(std::size_t position) override { return list_->at(position); }
    // Zero rather than an empty optional says the list is classified and no contextual action
    // leads it; positionsOnShow() needs that to give an answer.
    std::optional<std::size_t> leadingCount() override { return 0; }
    bool isListedMember(std::size_t position) override {
        // Both questions add to one tally per position, so a position asked each of them once
        // would show 2. The map starts an unseen position at 0.
        ++asked[position];
        return list_->isListedMember(position);
    }
    bool hasListedMember(std::size_t position) override {
        ++asked[position];
        return list_->hasListedMember(position);
    }
    core::ActionPtr firstCompletionProvider() override { return list_->firstCompletionProvider(); }
    core::ActionList inlineActions() override { return list_->inlineActions(); }
    core::ActionList inlineActionsBefore(std::size_t count) override { return list_->inlineActionsBefore(count); }
    const core::ActionList& all() override { return list_->all(); }

    // Holds just the positions that were asked about; those never reached have no entry.
    std::map<std::size_t, int> asked;

private:
    std::shared_ptr<core::BarActionList> list_;
};

// One PopupBarButtons serves all the layouts below, whatever the page, inline result or paste
// state, while a fresh input from the plain list gives the expected outcome. Equal results show
// the reuse is correct, the tallies at the end show that it saves work.
TEST(PopupBarLayout, AShowingsButtonsAreFoundOnceHoweverOftenTheBarIsLaidOutAndWhateverThePasteFlag) {
    const PlainPresenter presenter;
    core::ActionList actions{group("group", {"member"}), plain("member"), paste("paste"), inlineAction("calc")};
    for (int i = 0; i < 40; ++i) actions.push_back(plain("a" + std::to_string(i)));
    const auto list = std::make_shared<GroupCountingList>(actions);
    const auto buttons = std::make_shared<app::PopupBarButtons>(list);
    // 540 / 34 leaves room for 15 whole buttons. The member at position 1 is no button, so 16
    // positions have to be read to find them.
    EXPECT_EQ(PopupBarLayout::positionsOnShow(*buttons, std::nullopt, 3), 16u)
        << "fifteen buttons on a bar 540 wide, the group's member being none";

    struct Case {
        const char* name;
        std::optional<bool> canPaste;
        PopupBarLayout::InlineResults inlineResults;
        int page;
    };
    // The cases run in this order on the same buttons, so each meets what the earlier ones have
    // already found. The paste state goes from unknown to refused to possible, which shows that a
    // refusal does not drop the paste button for good.
    const Case cases[] = {
        {"the first layout", std::nullopt, {}, 0},
        {"again on an inline result", std::nullopt, {{"calc", std::string(30, '4')}}, 0},
        {"the next page", std::nullopt, {}, 1},
        {"paste learnt refused", false, {}, 0},
        {"paste learnt possible", true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shared = input({}, {}, c.page);
        // The action list stays empty on this side; the buttons are the sole source of actions.
        shared.buttons = buttons;
        shared.canPaste = c.canPaste;
        shared.inlineResults = c.inlineResults;
        auto fresh = input(actions, {}, c.page);
        fresh.canPaste = c.canPaste;
        fresh.inlineResults = c.inlineResults;
        const auto laidOut = PopupBarLayout::compute(shared, presenter);
        const auto expected = PopupBarLayout::compute(fresh, presenter);
        ASSERT_EQ(laidOut.pages.size(), expected.pages.size());
        for (std::size_t i = 0; i < laidOut.pages.size(); ++i) EXPECT_EQ(ids(laidOut.pages[i]), ids(expected.pages[i]));
        EXPECT_EQ(laidOut.morePages, expected.morePages);
        EXPECT_EQ(ids(laidOut.visibleBarActions), ids(expected.visibleBarActions));
        // The group stands first and its member is dropped, so the second button is paste, or
        // "calc" once pasting is refused. This looks at page 0 even in the case that shows page 1.
        EXPECT_EQ(laidOut.pages[0][1]->id() == "paste", c.canPaste != false);
    }
    // Without this the loop below would pass on an empty map, even if the list had never been
    // asked.
    ASSERT_FALSE(list->asked.empty());
    // Covers positionsOnShow() and all five layouts together: a position asked about again by a
    // later layout would count 2.
    for (const auto& [position, count] : list->asked) EXPECT_EQ(count, 1) << "position " << position;
}

TEST(PopupBarLayout, TheButtonsAShowingStartsWithBoundTheFirstPageAtEveryWidthAndScale) {
    const PlainPresenter presenter;
    core::ActionList actions;
    for (int i = 0; i < 40; ++i) actions.push_back(plain("a" + std::to_string(i)));
    struct Case {
        int level;
        std::size_t positions;  // one more than the bar's search button leaves room for
    };
    // The count is the whole buttons of 34 in the unscaled bar: level 1 gives 340 / 34 = 10, level
    // 3 gives 540 / 34 = 15. The unknown levels 0 and 9 fall back to 15.
    const Case cases[] = {{1, 10}, {2, 12}, {3, 15}, {4, 19}, {5, 22}, {0, 15}, {9, 15}};
    for (const auto& c : cases) {
        // Built anew for each level, so nothing found at one width carries over to the next.
        app::PopupBarButtons buttons(std::make_shared<GroupCountingList>(actions));
        const auto reach = PopupBarLayout::positionsOnShow(buttons, std::nullopt, c.level);
        // Stops here if there is no value, since the optional is dereferenced below.
        ASSERT_TRUE(reach);
        EXPECT_EQ(*reach, c.positions) << "level " << c.level;
        for (const int scale : {1, 2, 3, 4, 5}) {
            for (const bool completions : {false, true}) {
                app::PopupBarSettings settings;
                settings.barWidthLevel = c.level;
                settings.popupScale = scale;
                auto in = input(actions, settings);
                in.hasCompletions = completions;
                // Strictly less, because the bound includes one button more than fits beside the
                // search button: at the default settings the first page holds 14 against a bound
                // of 15. If a page could reach the bound, the actions read at the start would not
                // be sure to fill it.
                EXPECT_LT(PopupBarLayout::compute(in, presenter).pages[0].size(), *reach)
                    << "level " << c.level << ", scale " << scale;
            }
        }
    }
    // The plain list is passed without the counting wrapper, whose leadingCount() of 0 made the
    // earlier lists classified, so no bound can be given.
    app::PopupBarButtons unclassified(core::BarActionList::of(actions));
    EXPECT_FALSE(PopupBarLayout::positionsOnShow(unclassified, std::nullopt, 3)) << "contextual ones may stand anywhere";
}

TEST(PopupBarLayout, TooltipTexts) {
    const PlainPresenter presenter;
    // The title differs from the id in its capital letter, so the expected "Copy" shows that the
    // title is used. With a single action and a single word, index 0 is the sole valid one.
    const core::ActionList visible{std::make_shared<BarAction>(Spec{"copy", core::ActionIcon::symbol("doc"), {}, "Copy"})};
    const std::vector<std::string> words{"hello"};
    struct Case {
        const char* name;
        PopupHoverTarget target;
        std::optional<std::string> expected;
    };
    // Chevrons are told apart by their symbol name, and the ".sub" variants read like those of the
    // main bar. An unlisted name is returned as it is, whereas an index out of range gives no
    // tooltip at all.
    const Case cases[] = {
        {"an action's display title", PopupHoverTarget::action(0), "Copy"},
        {"an action out of range", PopupHoverTarget::action(1), std::nullopt},
        {"a sub-bar button", PopupHoverTarget::subAction(0), std::nullopt},
        {"a completion word", PopupHoverTarget::completion(0), "hello"},
        {"a completion out of range", PopupHoverTarget::completion(3), std::nullopt},
        {"previous page", PopupHoverTarget::chevron("chevron.left"), "Previous page"},
        {"previous sub-bar page", PopupHoverTarget::chevron("chevron.left.sub"), "Previous page"},
        {"next page", PopupHoverTarget::chevron("chevron.right"), "Next page"},
        {"next sub-bar page", PopupHoverTarget::chevron("chevron.right.sub"), "Next page"},
        {"show completions", PopupHoverTarget::chevron("chevron.down"), "Show completions"},
        {"back to actions", PopupHoverTarget::chevron("chevron.up"), "Back to actions"},
        {"another chevron names itself", PopupHoverTarget::chevron("chevron.compact"), "chevron.compact"},
        {"search", PopupHoverTarget::search(), "Search all actions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupBarLayout::tooltipText(c.target, visible, words, presenter), c.expected);
    }
}

TEST(PopupBarLayout, CompletionsComeFromTheFirstProviderOnlyForTheTrimmedSelection) {
    auto first = std::make_shared<CompletionAction>("first", std::vector<std::string>{"alpha", "alphabet"});
    // The last argument switches this provider off; its word must not turn up in any result.
    auto off = std::make_shared<CompletionAction>("off", std::vector<std::string>{"never"}, false);
    core::ActionContext context;
    // The blanks and the line break around the word must be gone before the provider sees it;
    // lastWord records what it was given.
    context.selection.text = "  alph\n";
    // Actions that provide no completions are passed over, so "copy" in front does not keep the
    // first provider from answering.
    EXPECT_EQ(PopupBarLayout::resolveCompletions({plain("copy"), first, off}, context),
              (std::vector<std::string>{"alpha", "alphabet"}));
    EXPECT_EQ(first->lastWord, "alph");
    EXPECT_TRUE(PopupBarLayout::resolveCompletions({off, first}, context).empty())
        << "a first provider switched off for the selection hides the later ones";
    EXPECT_TRUE(PopupBarLayout::resolveCompletions({plain("copy")}, context).empty());
}

TEST(PopupBarLayout, GroupLikeButtonsAreGroupsAndAILaunchers) {
    // No action list is passed, so the answer rests on the action alone: the group counts although
    // its member "m" exists nowhere.
    EXPECT_TRUE(PopupBarLayout::isGroupLike(*group("g", {"m"})));
    EXPECT_TRUE(PopupBarLayout::isGroupLike(*launchesAI("ai")));
    EXPECT_FALSE(PopupBarLayout::isGroupLike(*plain("copy")));
}

}  // namespace
