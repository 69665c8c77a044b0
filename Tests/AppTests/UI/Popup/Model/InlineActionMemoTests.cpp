/*
 * Checks that the memo visits exactly the inline-result actions of a list, in list order, and that
 * the answers it keeps do not go stale. The first test puts many kinds of action in one list and
 * asks twice, comparing the memo with each action's own chrome. The second keeps one memo through
 * a series of changing lists, then releases an object and asks about a new one with the opposite
 * answer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "Core/Actions/BuiltinRegistry.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "QuorinAction/UI/Popup/Model/InlineActionMemo.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace {

core::ActionChrome inlineChrome() { return core::ActionChrome({.isInlineResult = true}); }

std::shared_ptr<const core::Action> barAction(const std::string& id, bool isInline) {
    return std::make_shared<bartest::BarAction>(bartest::Spec{id, core::ActionIcon::symbol("star"), {.isInlineResult = isInline}});
}

// Gathers ids in the order of the visits, so a comparison with the result checks order and repeats
// as well as membership.
std::vector<std::string> visitedIDs(app::InlineActionMemo& memo, const core::ActionList& list) {
    std::vector<std::string> ids;
    memo.visitInline(list, [&](const core::ActionPtr& action) { ids.push_back(action->id()); });
    return ids;
}

// The memo lists exactly the actions whose chrome says inline, for actions that build their
// chrome on each call, keep a stored one, forward a wrapped action's or use a fixed one; asked
// again over the same list, the kept answers must be the same.
TEST(InlineActionMemo, AgreesWithTheChromeForEveryKindOfAction) {
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    testsupport::FakeProcessRunner runner;
    const auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under(testing::TempDir())});
    // These two are cases themselves and are also wrapped by later cases, so the wrappers are
    // checked beside the very actions they forward to.
    const auto inlineBase = barAction("base.inline", true);
    const auto plainBase = barAction("base.plain", false);

    struct Case {
        std::string name;
        core::ActionPtr action;
        bool expected;
    };
    std::vector<Case> cases = {
        {"a chrome built on each call, inline", inlineBase, true},
        {"a chrome built on each call, plain", plainBase, false},
        {"a URL template without a chrome",
         std::make_shared<core::URLTemplateAction>("u1", "U", core::ActionIcon::symbol("globe"), "https://e.com/{text}"), false},
        {"a URL template with an inline chrome",
         std::make_shared<core::URLTemplateAction>("u2", "U", core::ActionIcon::symbol("globe"), "https://e.com/{text}",
                                                   std::nullopt, inlineChrome()),
         true},
        {"a custom action with its derived chrome",
         std::make_shared<core::CustomAction>(services, "c1", "C", "star", core::CustomActionType::textSnippet("{text}")), false},
        {"a custom action with an inline chrome",
         std::make_shared<core::CustomAction>(services, "c2", "C", "star", core::CustomActionType::shellScript("wc -w", false),
                                              inlineChrome()),
         true},
        {"a group",
         std::make_shared<core::GroupAction>("g", "G", core::ActionIcon::symbol("folder"),
                                             core::ActionChrome({.rowStyle = core::ActionChrome::RowStyle::actionGroup})),
         false},
        {"a custom group",
         std::make_shared<core::CustomGroupAction>(
             core::ActionGroupDef{.id = "vgroup.0000000a", .title = "Mine", .iconName = "folder", .memberActionIDs = {}},
             testing::TempDir()),
         false},
        {"a gated package with an inline chrome",
         std::make_shared<core::GatedExtensionAction>("pkg", "P", core::ActionIcon::symbol("lock"), inlineChrome(),
                                                      core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}}),
         true},
        {"a wrapper over an inline action",
         std::make_shared<core::KeywordDecoratedAction>(inlineBase, std::vector<std::string>{"k"}), true},
        {"a wrapper over a plain action", std::make_shared<core::DeliveryDecoratedAction>(plainBase, std::nullopt), false},
        {"wrappers nested over an inline action",
         std::make_shared<core::MenuDecoratedAction>(
             std::make_shared<core::KeywordDecoratedAction>(inlineBase, std::vector<std::string>{}), std::nullopt),
         true},
    };
    // The built-ins join the same table, and builtin.calculate is the only one expected to be
    // inline. Another built-in with an inline chrome would fail here until this condition names
    // it.
    for (const auto& action : core::BuiltinRegistry::makeCoreBuiltins(
             settings, [](const std::string&) { return std::nullopt; }, {testing::TempDir(), core::Clock::system(), "UTC"})) {
        cases.push_back({"the built-in " + action->id(), action, action->id() == "builtin.calculate"});
    }

    core::ActionList list;
    for (const auto& c : cases) list.push_back(c.action);
    app::InlineActionMemo memo;
    // The first pass starts from an empty memo; the second asks the same memo about unchanged
    // objects, so kept answers are held to the same expectations.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<const core::Action*> visited;
        memo.visitInline(list, [&](const core::ActionPtr& action) { visited.push_back(action.get()); });
        // A cursor into visited that moves only on a match, which works because the list has the
        // order of the cases. The first case is inline and matches visited[0]; the next two are
        // plain and differ from visited[1], the template with an inline chrome; the fourth case
        // then matches it.
        std::size_t next = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (pass ? ", asked again" : ""));
            // Checks the expectation against the action itself, so a failure here points to the
            // chrome, and a failure of the next check alone to the memo.
            EXPECT_EQ(c.action->chrome().isInlineResult(), c.expected);
            const bool listed = next < visited.size() && visited[next] == c.action.get();
            EXPECT_EQ(listed, c.expected);
            if (listed) ++next;
        }
        // A surplus or misplaced visit matches no case in turn and leaves the cursor short of the
        // end.
        EXPECT_EQ(next, visited.size());
    }
}

// Answers belong to action objects, not places: a later list with other objects, another order,
// fewer entries or a new object where a released one was is answered from the new objects.
TEST(InlineActionMemo, FollowsTheObjectsOfEachList) {
    const auto a = barAction("a", true);
    const auto b = barAction("b", false);
    const auto c = barAction("c", true);
    app::InlineActionMemo memo;

    struct Step {
        const char* name;
        core::ActionList list;
        std::vector<std::string> expected;
    };
    // The steps share one memo, so their order matters: position 0 is inline in the first list and
    // plain in the reordered one, and an answer kept by position would show up. In c, b, a, b the
    // plain b is skipped twice, while a list holding a twice visits it twice.
    const std::vector<Step> steps = {
        {"first list", {a, b, c}, {"a", "c"}},
        {"same list", {a, b, c}, {"a", "c"}},
        {"reordered", {b, c, a}, {"c", "a"}},
        {"shorter", {b}, {}},
        {"longer again", {c, b, a, b}, {"c", "a"}},
        {"an object twice", {a, a}, {"a", "a"}},
        {"empty", {}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(visitedIDs(memo, step.list), step.expected);
    }

    // A released action's address is often handed to the next object of the same size: the
    // memo must ask the new object, whatever the old one answered.
    for (const bool firstInline : {true, false}) {
        SCOPED_TRACE(firstInline ? "inline, then plain" : "plain, then inline");
        app::InlineActionMemo reused;
        {
            // Allocated with new rather than make_shared, so the object has storage of its own,
            // which is freed with the last owning pointer even if a weak pointer remains.
            const core::ActionPtr first(new bartest::BarAction(
                bartest::Spec{"first", core::ActionIcon::symbol("star"), {.isInlineResult = firstInline}}));
            EXPECT_EQ(visitedIDs(reused, {first}).size(), firstInline ? 1u : 0u);
        }
        // The first object is gone by now, while the memo that answered for it lives on. The
        // second has the same type and the opposite flag, so a stale answer gives the wrong list.
        const core::ActionPtr second(new bartest::BarAction(
            bartest::Spec{"second", core::ActionIcon::symbol("star"), {.isInlineResult = !firstInline}}));
        EXPECT_EQ(visitedIDs(reused, {second}),
                  firstInline ? std::vector<std::string>{} : std::vector<std::string>{"second"});
    }
}

}  // namespace
