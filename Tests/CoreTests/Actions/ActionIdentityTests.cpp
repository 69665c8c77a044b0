/*
 * Checks how an action is classified from its id and its chrome alone. A table pairs an id and
 * chrome with the answers expected from eight `ActionIdentity` queries. The loop puts both into a
 * fresh configurable action and asks every query, so a row also pins down the answers that must
 * stay false. Several rows differ from a neighbour in one trait, which shows what that trait
 * changes.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionIdentity.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace {

using namespace core;
using Badge = ActionChrome::Badge;
using Source = ActionChrome::Source;
using Behavior = ActionChrome::PopupBehavior;

// The rows fill the flags by position, so reordering these fields would silently change what the
// table means. For example, `{true, false, false, false, true, false, true}` reads as built-in,
// bindable and groupable. A row without a package expects an empty optional.
struct Expected {
    bool builtin, aiPreset, extension, completion, bindable, duplicable, groupable;
    std::optional<std::string> package = std::nullopt;
};

TEST(ActionIdentity, ClassifiesByIdAndChrome) {
    struct Case {
        const char* name;
        std::string id;
        ActionChrome chrome;
        Expected expected;
    };
    // A package badge is enough to make an action an extension, even a built-in one, but a source
    // package takes precedence: badge "B" with source "A" gives "A". Launching AI rules out
    // binding, duplicating and grouping, whereas an AI preset can still be bound.
    // "builtin.completion" isn't a completion action, because its chrome lacks that popup
    // behaviour, yet its id keeps it out of groups. A "vgroup." id also bars grouping, and
    // "VGroup." doesn't, as case matters.
    const Case cases[] = {
        {"plain built-in", "builtin.copy", ActionChrome(), {true, false, false, false, true, false, true}},
        {"built-in with package badge",
         "builtin.x",
         ActionChrome({.badge = Badge::extensionPkg("P")}),
         {true, false, true, false, true, false, true, "P"}},
        {"source package wins over badge",
         "ext.a",
         ActionChrome({.badge = Badge::extensionPkg("B"), .source = Source::extensionPkg("A")}),
         {false, false, true, false, true, true, true, "A"}},
        {"custom action",
         "custom.1234abcd",
         ActionChrome({.badge = Badge::custom(), .source = Source::custom()}),
         {false, false, false, false, true, true, true}},
        {"AI preset",
         "ai.summary",
         ActionChrome({.source = Source::ai()}),
         {false, true, false, false, true, false, false}},
        {"built-in launching AI",
         "builtin.ai",
         ActionChrome({.launchesAI = true}),
         {true, false, false, false, false, false, false}},
        {"custom launching AI",
         "custom.ai",
         ActionChrome({.source = Source::custom(), .launchesAI = true}),
         {false, false, false, false, false, false, false}},
        {"completion entry says perform",
         "builtin.completion",
         ActionChrome(),
         {true, false, false, false, true, false, false}},
        {"completion behaviour",
         "ext.complete",
         ActionChrome({.popupBehavior = Behavior::provideCompletions, .source = Source::extensionPkg("p")}),
         {false, false, true, true, false, false, false, "p"}},
        {"AI tools entry",
         "builtin.ai_tools",
         ActionChrome(),
         {true, false, false, false, true, false, false}},
        {"extension group bar",
         "ext.group",
         ActionChrome({.popupBehavior = Behavior::showSubActions, .source = Source::extensionPkg("p")}),
         {false, false, true, false, false, true, false, "p"}},
        {"group row",
         "custom.row",
         ActionChrome({.rowStyle = ActionChrome::RowStyle::actionGroup, .source = Source::custom()}),
         {false, false, false, false, false, true, false}},
        {"user group id",
         "vgroup.abcd1234",
         ActionChrome({.source = Source::custom()}),
         {false, false, false, false, true, true, false}},
        {"id prefix is case-sensitive",
         "VGroup.abcd1234",
         ActionChrome({.source = Source::custom()}),
         {false, false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so no id or chrome carries over from the row before.
        testsupport::ConfiguredAction action;
        action.actionId = c.id;
        action.actionChrome = c.chrome;
        EXPECT_EQ(ActionIdentity::isBuiltin(action), c.expected.builtin);
        EXPECT_EQ(ActionIdentity::isAIPreset(action), c.expected.aiPreset);
        EXPECT_EQ(ActionIdentity::isExtension(action), c.expected.extension);
        EXPECT_EQ(ActionIdentity::isCompletionPseudoAction(action), c.expected.completion);
        EXPECT_EQ(ActionIdentity::isBindable(action), c.expected.bindable);
        EXPECT_EQ(ActionIdentity::canDuplicate(action), c.expected.duplicable);
        EXPECT_EQ(ActionIdentity::isEligibleForGrouping(action), c.expected.groupable);
        // Compares optionals, so a row with no package fails if the query returns even an empty
        // string.
        EXPECT_EQ(ActionIdentity::extensionPackageID(action), c.expected.package);
    }
}

}  // namespace
