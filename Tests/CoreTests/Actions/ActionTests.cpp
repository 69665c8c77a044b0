/*
 * Checks the base behaviour that an action gets without overriding anything, and the small types
 * around it: icons, presenters, sub-action groups, match info and modifier flags. MinimalAction
 * stands for an action with nothing but the essentials, and GroupOfTwo for one that offers others.
 * The resolver test joins the two by passing a catalogue to each kind and comparing what comes
 * back.
 */
#include <gtest/gtest.h>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace {

using namespace core;

// Chooses its members by id prefix, whatever their number. Walking the catalogue from front to
// back keeps its order, and the list shares the same action objects instead of making new ones.
class GroupOfTwo : public SubActionProviding {
  public:
    std::string id() const override { return "group"; }
    std::string title() const override { return "Group"; }
    ActionIcon icon() const override { return ActionIcon::symbol("folder"); }
    bool isEnabled(const ActionContext&) const override { return true; }
    ActionResult perform(const ActionContext&) const override { return result::None{}; }
    ActionList subActions(const ActionList& actions) const override {
        ActionList members;
        for (const auto& action : actions) {
            if (action->id().starts_with("member.")) members.push_back(action);
        }
        return members;
    }
};

TEST(Action, MinimalActionReportsTheDefaults) {
    const testsupport::MinimalAction action("plain");
    const ActionContext context = testsupport::contextWithText("hello");

    EXPECT_EQ(action.chrome(), ActionChrome());
    EXPECT_EQ(action.chrome().outputKind(), ExtensionOutputKind::none);
    EXPECT_EQ(action.chrome().source(), ActionChrome::Source::builtin());
    EXPECT_FALSE(action.matchInfo(context).has_value());
    EXPECT_TRUE(action.actionOptions().empty());
    EXPECT_FALSE(action.delivery().has_value());
    EXPECT_TRUE(action.keywords().empty());
    // The result needs a name of its own: as returns a pointer into it, which would dangle if
    // perform were called inside that expression.
    const ActionResult performed = action.perform(context);
    const auto* text = performed.as<result::Text>();
    // ASSERT ends the test here, since the next line would dereference null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "hello");
}

// Only a local file is shortened, to its last path component. A symbol name, a whole URL with its
// query, and text with its outer spaces are passed on unchanged.
TEST(Action, DefaultPreferenceIconNameFollowsTheIconCase) {
    struct Case {
        const char* name;
        ActionIcon icon;
        std::string expected;
    };
    const Case cases[] = {
        {"symbol", ActionIcon::symbol("star.fill"), "star.fill"},
        {"local file", ActionIcon::local("/data/pkg/icons/star.png"), "star.png"},
        {"remote image", ActionIcon::url(*URL::parse("https://example.com/i/logo.png?s=2")),
         "https://example.com/i/logo.png?s=2"},
        {"text", ActionIcon::text(" A b "), " A b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigurableAction::defaultPreferenceIconName(c.icon), c.expected);
    }
}

// The action hands itself to the presenter, which is why the title can contain the action's id:
// "a" gives "Shown a".
TEST(Action, PresenterSuppliesTitleAndIcon) {
    struct Presenter : ActionPresenting {
        std::string displayTitle(const Action& action) const override { return "Shown " + action.id(); }
        ActionIcon popupIcon(const Action&) const override { return ActionIcon::text("X"); }
    };
    const testsupport::MinimalAction action("a");
    EXPECT_EQ(action.displayTitle(Presenter()), "Shown a");
    EXPECT_EQ(action.displayIcon(Presenter()), ActionIcon::text("X"));
}

TEST(SubActionResolver, AsksOnlyProvidersInCatalogueOrder) {
    const ActionList catalogue = {std::make_shared<testsupport::MinimalAction>("member.b"),
                                  std::make_shared<testsupport::MinimalAction>("other"),
                                  std::make_shared<testsupport::MinimalAction>("member.a")};
    const SubActionResolver resolver;

    const auto members = resolver.subActions(GroupOfTwo(), catalogue);
    // Must hold before the two index accesses below, so it stops the test on failure.
    ASSERT_EQ(members.size(), 2u);
    // The order b, a is that of the catalogue, so the members are not sorted by id.
    EXPECT_EQ(members[0]->id(), "member.b");
    EXPECT_EQ(members[1]->id(), "member.a");

    // An action that is not a provider gets an empty list, although the catalogue does hold
    // "member." entries.
    EXPECT_TRUE(resolver.subActions(testsupport::MinimalAction("plain"), catalogue).empty());
}

TEST(ActionMatchInfo, EqualityIsExactOnEveryField) {
    const ActionMatchInfo base{"a-b", "a-b", {"a", "b"}, std::nullopt};
    ActionMatchInfo swapped = base;
    // The same captures in another order count as different.
    swapped.captures = {"b", "a"};
    ActionMatchInfo emptySource = base;
    // An empty source differs from an absent one, so the two are not interchangeable.
    emptySource.sourceBundleID = "";

    EXPECT_EQ(base, (ActionMatchInfo{"a-b", "a-b", {"a", "b"}, std::nullopt}));
    EXPECT_NE(base, swapped);
    EXPECT_NE(base, emptySource);
}

TEST(ModifierFlags, BitsAndSetOperations) {
    // 12 is 4 for option plus 8 for command, so exactly those two flags are set.
    const ModifierFlags twelve(std::int64_t{12});
    EXPECT_TRUE(twelve.contains(ModifierFlags::option));
    EXPECT_TRUE(twelve.contains(ModifierFlags::command));
    EXPECT_FALSE(twelve.contains(ModifierFlags::shift));
    EXPECT_FALSE(twelve.contains(ModifierFlags::control));
    EXPECT_EQ(twelve, (ModifierFlags{ModifierFlags::option, ModifierFlags::command}));

    ModifierFlags flags{ModifierFlags::shift, ModifierFlags::control};
    // Shift is 1 and control is 2. Removing shift leaves 2, and adding command, 8, gives the 10
    // checked below.
    EXPECT_EQ(flags.rawValue, 3);
    flags.remove(ModifierFlags::shift);
    flags.insert(ModifierFlags::command);
    EXPECT_EQ(flags.rawValue, 10);
    // Subtraction clears control's bit, 10 to 8, and returns a new value; flags itself is still 10
    // for the last check.
    EXPECT_EQ((flags - ModifierFlags::control), ModifierFlags::command);
    EXPECT_TRUE((flags & ModifierFlags::shift).isEmpty());
}

}  // namespace
