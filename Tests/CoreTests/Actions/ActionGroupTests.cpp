/*
 * Covers the stored form of user groups and the two kinds of group row. ActionGroupDef turns a
 * list of definitions into a settings document and back, and an unreadable list comes back empty.
 * CustomGroupAction picks its members from a catalogue by the ids in its definition, GroupAction
 * by the prefix of their ids. Both leave the order of the result to the catalogue and need text
 * that is not blank to be enabled.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "CoreTests/Actions/TestActions.hpp"

using core::ActionGroupDef;
using testsupport::contextWithText;
using testsupport::idsOf;
using Ids = std::vector<std::string>;

TEST(ActionGroupDefTest, StoredListRoundTripsAndUnreadableListsReadEmpty) {
    // The members are deliberately not in alphabetical order, so a round trip that sorted them
    // would fail.
    const std::vector<ActionGroupDef> groups = {{"vgroup.1a2b3c4d", "Tools", "folder", {"b", "a"}},
                                                {"vgroup.00000000", "Empty", "star", {}}};
    const auto encoded = ActionGroupDef::encode(groups);
    EXPECT_TRUE(encoded.starts_with(R"({"schemaVersion":1,"payload":[{)"));
    EXPECT_EQ(ActionGroupDef::decodeOrEmpty(encoded), groups);
    EXPECT_EQ(ActionGroupDef::encode({}), R"({"schemaVersion":1,"payload":[]})");

    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::vector<ActionGroupDef> expected;
        // Tells a list that is truly empty from one that cannot be read, since both decode to no
        // groups.
        bool decodable;
    };
    // A single faulty definition, such as one without an icon name or with a number among its
    // members, makes the whole list unreadable. The bare list without the document around it is
    // accepted.
    const Case cases[] = {
        {"no data", std::nullopt, {}, false},
        {"zero bytes", "", {}, false},
        {"invalid JSON", "{", {}, false},
        {"empty document", R"({"schemaVersion":1,"payload":[]})", {}, true},
        {"bare list",
         R"([{"id":"g","title":"T","iconName":"i","memberActionIDs":["x"]}])",
         {{"g", "T", "i", {"x"}}},
         true},
        {"a definition without an icon name",
         R"({"schemaVersion":1,"payload":[{"id":"g","title":"T","memberActionIDs":[]}]})",
         {},
         false},
        {"a member that is not text",
         R"({"schemaVersion":1,"payload":[{"id":"g","title":"T","iconName":"i","memberActionIDs":[1]}]})",
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActionGroupDef::decodeOrEmpty(c.bytes), c.expected);
        // decode and isDecodable take actual bytes, so the "no data" case can only go through
        // decodeOrEmpty.
        if (c.bytes) {
            EXPECT_EQ(ActionGroupDef::decode(*c.bytes), c.expected);
            EXPECT_EQ(ActionGroupDef::isDecodable(*c.bytes), c.decodable);
        }
    }
}

TEST(ActionGroupDefTest, EqualDefinitionsHashAlike) {
    const ActionGroupDef group{"vgroup.1", "T", "folder", {"a", "b"}};
    auto reordered = group;
    reordered.memberActionIDs = {"b", "a"};
    const std::hash<ActionGroupDef> hash;
    EXPECT_EQ(hash(group), hash(ActionGroupDef(group)));
    EXPECT_NE(group, reordered);
    // Member order is part of both equality and the hash. Unequal values may share a hash in
    // general, so this holds for these two definitions and is no rule to build on.
    EXPECT_NE(hash(group), hash(reordered));
}

TEST(CustomGroupActionTest, RowOfAUserGroup) {
    const core::CustomGroupAction group{ActionGroupDef{"vgroup.1", "Tools", "folder", {"b", "a"}},
                                        testsupport::kCustomIcons};
    EXPECT_EQ(group.icon(), core::ActionIcon::symbol("folder"));
    EXPECT_EQ(group.chrome().rowStyle(), core::ActionChrome::RowStyle::actionGroup);
    EXPECT_EQ(group.chrome().popupBehavior(), core::ActionChrome::PopupBehavior::showSubActions);
    EXPECT_EQ(group.chrome().source(), core::ActionChrome::Source::builtin());
    // The row never matches text and performing it yields no result; its use lies in opening its
    // sub-actions.
    EXPECT_FALSE(group.matchInfo(contextWithText("x")));
    EXPECT_TRUE(group.perform(contextWithText("x")).is<core::result::None>());

    const core::ActionList catalogue = {std::make_shared<testsupport::MinimalAction>("a"),
                                        std::make_shared<testsupport::MinimalAction>("c"),
                                        std::make_shared<testsupport::MinimalAction>("b")};
    // The definition lists b before a, but the catalogue has a, c, b, so the result is a, b.
    // Whoever builds the catalogue is responsible for the order of the members.
    EXPECT_EQ(idsOf(group.subActions(catalogue)), (Ids{"a", "b"}));

    const core::CustomGroupAction empty{"vgroup.2", "Empty", "folder", {}, testsupport::kCustomIcons};
    struct Case {
        const char* text;
        bool withMembers;
    };
    // Both conditions must hold: text with more than white space, and at least one member id. The
    // empty group therefore stays disabled even for "word".
    for (const auto& c : {Case{"word", true}, Case{" \n\t", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(group.isEnabled(contextWithText(c.text)), c.withMembers);
        EXPECT_FALSE(empty.isEnabled(contextWithText(c.text)));
    }
}

TEST(GroupActionTest, MembersAreNamedAfterTheGroup) {
    const auto group = testsupport::extensionGroup("G", "pkg");
    // Membership needs the id "G." plus a suffix, which rules out the group itself and Gx. G.ai is
    // left out as an AI action and G.words because it provides completions. G.lower belongs to no
    // package and is still taken, so the id counts and not the source.
    const core::ActionList catalogue = {
        testsupport::extensionAction("G.upper", "pkg"),
        group,
        testsupport::extensionAction("Gx", "pkg"),
        std::make_shared<testsupport::CatalogAction>(
            "G.ai", testsupport::chromeFrom(core::ActionChrome::Source::extensionPkg("pkg"), true)),
        std::make_shared<testsupport::CatalogAction>(
            "G.words",
            core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::provideCompletions})),
        testsupport::customAction("G.lower")};
    EXPECT_EQ(idsOf(group->subActions(catalogue)), (Ids{"G.upper", "G.lower"}));
    // The call is given only the context, not the catalogue, so this check cannot depend on which
    // members are present.
    EXPECT_TRUE(group->isEnabled(contextWithText("x")));
    EXPECT_FALSE(group->isEnabled(contextWithText("  ")));
    EXPECT_FALSE(group->matchInfo(contextWithText("x")));
}
