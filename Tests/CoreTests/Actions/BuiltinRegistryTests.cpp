/*
 * Pins the list of built-in actions and the texts that describe when an action is offered. The
 * fixture builds the list from an in-memory settings store and a dictionary lookup that finds
 * nothing, and the first test compares it row by row with a table, order included. The second test
 * feeds the classifier plain ids, decorators, URL templates and custom actions, and expects the
 * classifier and the action's own methods to give the same answer. That table also fixes which
 * pattern wins when several sources could supply one.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/BuiltinRegistry.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace core {
namespace {

class BuiltinRegistryTest : public testing::Test {
  protected:
    // Gives a new list over the same settings store per call; the lookup argument returns nothing
    // for whatever word it is asked.
    ActionList make() {
        return BuiltinRegistry::makeCoreBuiltins(settings, [](const std::string&) { return std::nullopt; },
                                                 {testing::TempDir(), Clock::system(), "UTC"});
    }

    // The store is a fixture member, so it outlives the lists that a test body keeps in local
    // variables.
    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
};

TEST_F(BuiltinRegistryTest, TwelveActionsInOrder) {
    const auto actions = make();
    // icon is what the action shows itself with, symbol what preferences use: Copy has the text
    // "Copy" for the one and "doc.on.doc" for the other.
    struct Row {
        const char* id;
        const char* title;
        ActionIcon icon;
        const char* symbol;
        bool contextual;
        bool pasteTarget;
        std::size_t options;
    };
    const Row rows[] = {
        {"builtin.search", "Search", ActionIcon::symbol("magnifyingglass"), "magnifyingglass", false, false, 1},
        {"builtin.copy", "Copy", ActionIcon::text("Copy"), "doc.on.doc", false, false, 0},
        {"builtin.cut", "Cut", ActionIcon::text("Cut"), "scissors", false, true, 0},
        {"builtin.paste", "Paste", ActionIcon::text("Paste"), "doc.on.clipboard", false, true, 0},
        {"builtin.calculate", "Calculate", ActionIcon::symbol("equal.circle"), "equal.circle", true, false, 0},
        {"builtin.define", "Define", ActionIcon::symbol("character.book.closed"), "character.book.closed", true, false,
         1},
        {"builtin.calendar", "Add Event", ActionIcon::symbol("calendar.badge.plus"), "calendar.badge.plus", true, false,
         1},
        {"builtin.transform", "Transform Case", ActionIcon::symbol("textformat"), "textformat", false, false, 0},
        {"builtin.transform.upper", "UPPERCASE", ActionIcon::text("AB"), "textformat", false, false, 0},
        {"builtin.transform.lower", "lowercase", ActionIcon::text("ab"), "textformat", false, false, 0},
        {"builtin.transform.title", "Title Case", ActionIcon::text("Ab"), "textformat", false, false, 0},
        {"builtin.count", "Count", ActionIcon::symbol("number"), "number", false, false, 0},
    };
    // Must be fatal: the loop uses one index for both, and a longer action list would read past
    // the end of rows.
    ASSERT_EQ(actions.size(), std::size(rows));
    std::set<std::string> ids;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto& action = *actions[i];
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        ids.insert(action.id());
        EXPECT_EQ(action.id(), row.id);
        EXPECT_EQ(action.title(), row.title);
        EXPECT_EQ(action.icon(), row.icon);
        // The reference cast throws std::bad_cast if an action is not configurable, which fails
        // the test; the pointer cast below gives null instead and serves as a yes-or-no answer.
        EXPECT_EQ(dynamic_cast<const ConfigurableAction&>(action).preferenceIconName(), row.symbol);
        EXPECT_EQ(action.isContextual(), row.contextual);
        EXPECT_EQ(dynamic_cast<const PasteRequiringAction*>(&action) != nullptr, row.pasteTarget);
        EXPECT_EQ(action.actionOptions().size(), row.options);
        EXPECT_TRUE(ActionIdentity::isBuiltin(action));
    }
    // A set drops duplicates, so 12 entries mean 12 distinct ids.
    EXPECT_EQ(ids.size(), 12u);

    // A lookup that never finds anything keeps the define action, disabled.
    EXPECT_FALSE(actions[5]->isEnabled(testsupport::contextWithText("word")));
    const auto again = make();
    // The pointers differ while the ids agree: a second call builds new objects rather than
    // sharing the first ones.
    EXPECT_NE(again[0], actions[0]);
    EXPECT_EQ(again[0]->id(), actions[0]->id());
}

TEST(ContextualActionClassifierTest, DescriptionsFromTheActionAlone) {
    using testsupport::MinimalAction;
    testsupport::FakeProcessRunner runner;
    const auto services = std::make_shared<const CustomActionServices>(
        CustomActionServices{runner, SystemPaths::under(testing::TempDir())});
    const auto make = [](const char* id) { return std::make_shared<MinimalAction>(id); };
    const auto define = make("builtin.define");

    // Four rule sets for the precedence of patterns: a regex in the requirements, an empty one
    // beside a legacy pattern, a legacy pattern alone, and requirements without a regex. The empty
    // regex still hides the legacy one, so that case has no description.
    ExtensionActionRules withRegex;
    withRegex.requirements = ActionRequirements{.regex = "^\\d+$"};
    ExtensionActionRules emptyRegexWithLegacy;
    emptyRegexWithLegacy.requirements = ActionRequirements{.regex = ""};
    emptyRegexWithLegacy.legacyRegex = "legacy";
    ExtensionActionRules legacyOnly;
    legacyOnly.legacyRegex = "legacy";
    ExtensionActionRules noPattern;
    noPattern.requirements = ActionRequirements{};

    // Ids match without regard to case. Decorators are looked through for the id, which gives
    // "Dictionary definitions" two layers down. A menu pattern, however, counts here when the menu
    // decorator is outermost; behind a keyword decorator "^a" yields nothing.
    const std::pair<ActionPtr, std::optional<std::string>> cases[] = {
        {make("builtin.calculate"), "Math expressions"},
        {make("builtin.calendar"), "Dates and calendar events"},
        {make("BUILTIN.DEFINE"), "Dictionary definitions"},
        {make("builtin.open_url"), "Web links and URLs"},
        {make("builtin.revealinfinder"), "File and folder paths"},
        {make("builtin.copy"), std::nullopt},
        {std::make_shared<DeliveryDecoratedAction>(std::make_shared<KeywordDecoratedAction>(define, std::vector<std::string>{"k"}),
                                                   std::nullopt),
         "Dictionary definitions"},
        {std::make_shared<MenuDecoratedAction>(make("builtin.copy"), "^a"), "Matches pattern: ^a"},
        {std::make_shared<MenuDecoratedAction>(make("builtin.copy"), ""), std::nullopt},
        {std::make_shared<KeywordDecoratedAction>(std::make_shared<MenuDecoratedAction>(make("builtin.copy"), "^a"),
                                                  std::vector<std::string>{}),
         std::nullopt},
        {std::make_shared<URLTemplateAction>("u", "U", ActionIcon::symbol("link"), "https://x/{text}", "", std::nullopt,
                                             withRegex),
         "Matches pattern: ^\\d+$"},
        {std::make_shared<URLTemplateAction>("u", "U", ActionIcon::symbol("link"), "https://x/{text}", "^u"),
         "Matches pattern: ^u"},
        {std::make_shared<CustomAction>(services, "custom.a", "A", "star", CustomActionType::textSnippet("t"), std::nullopt,
                                        emptyRegexWithLegacy),
         std::nullopt},
        {std::make_shared<CustomAction>(services, "custom.b", "B", "star", CustomActionType::textSnippet("t"), std::nullopt,
                                        legacyOnly),
         "Matches pattern: legacy"},
        {std::make_shared<CustomAction>(services, "custom.c", "C", "star", CustomActionType::textSnippet("t"), std::nullopt,
                                        noPattern),
         std::nullopt},
        {std::make_shared<CustomAction>(services, "custom.d", "D", "star", CustomActionType::textSnippet("t")), std::nullopt},
    };
    for (const auto& [action, expected] : cases) {
        EXPECT_EQ(ContextualActionClassifier::triggerDescription(*action), expected) << action->id();
        // Being contextual and having a description must go together.
        EXPECT_EQ(action->isContextual(), expected.has_value()) << action->id();
        EXPECT_EQ(action->contextualTriggerDescription(), expected) << action->id();
    }
    const auto wrapped = std::make_shared<KeywordDecoratedAction>(define, std::vector<std::string>{});
    // Compares addresses: unwrap() returns the inner object itself, not a copy.
    EXPECT_EQ(&ContextualActionClassifier::unwrap(*wrapped), define.get());
}

}  // namespace
}  // namespace core
