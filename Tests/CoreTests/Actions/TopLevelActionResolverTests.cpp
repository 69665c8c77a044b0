/*
 * Checks which rows the resolver makes of an action catalogue, in which order and in which state.
 * Whole rows are compared, so row() builds titles in the same "Title of" form that the catalogue's
 * actions carry. The first test runs one catalogue with AI on and off and then counts the calls of
 * a presentation callback; the second covers a package that is held back by its gate.
 */
#include <gtest/gtest.h>

#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/TopLevelActionResolver.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"

using core::TopLevelActionItem;
using testsupport::chromeFrom;
using Source = core::ActionChrome::Source;

namespace {

std::shared_ptr<testsupport::CatalogAction> action(std::string id, core::ActionChrome chrome) {
    return std::make_shared<testsupport::CatalogAction>(std::move(id), std::move(chrome));
}

TopLevelActionItem row(std::string id, bool isEnabled, bool isGroup = false, bool isAI = false) {
    // The title is built before id is moved from; inside the braces below it would come too late.
    auto title = "Title of " + id;
    return {std::move(id), std::move(title), core::ActionIcon::symbol("star"), isGroup, isAI, isEnabled};
}

}  // namespace

TEST(TopLevelActionResolverTest, OneRowPerTopLevelEntry) {
    const auto userGroup = std::make_shared<core::CustomGroupAction>("vgroup.1", "Title of vgroup.1", "star",
                                                                     std::vector<std::string>{"member"},
                                                                     testsupport::kCustomIcons);
    // Ten entries make six rows. The member of the user group, the AI preset, P.group.sub and
    // P.loose get none. P.group shows sub-actions and so stands for package P, which even takes in
    // P.loose, tied to P by its badge alone. Q.alone has no such group and keeps its own row.
    const core::ActionList catalogue = {
        action("plain", chromeFrom(Source::custom())),
        userGroup,
        action("member", chromeFrom(Source::custom())),
        action("P.group",
               core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions,
                                   .source = Source::extensionPkg("P")})),
        action("P.group.sub", chromeFrom(Source::extensionPkg("P"))),
        action("P.loose", core::ActionChrome({.badge = core::ActionChrome::Badge::extensionPkg("P")})),
        action("Q.alone", chromeFrom(Source::extensionPkg("Q"))),
        action("preset", chromeFrom(Source::ai(), true)),
        action("customAI", chromeFrom(Source::custom(), true)),
        action("off", chromeFrom(Source::custom())),
    };
    // P.group is disabled here, yet it keeps its row, marked off, and its sub-actions still do not
    // surface as rows of their own.
    const std::set<std::string> disabled = {"off", "customAI", "P.group"};

    struct Case {
        const char* name;
        bool aiEnabled;
        std::vector<TopLevelActionItem> expected;
    };
    // customAI is in the disabled set, but its row is on whenever AI is on: the state of an AI row
    // follows the aiEnabled switch and not that set. The other rows are the same in both cases.
    const Case cases[] = {
        {"AI on",
         true,
         {row("plain", true), row("vgroup.1", true, true), row("P.group", false, true), row("Q.alone", true),
          row("customAI", true, false, true), row("off", false)}},
        {"AI off",
         false,
         {row("plain", true), row("vgroup.1", true, true), row("P.group", false, true), row("Q.alone", true),
          row("customAI", false, false, true), row("off", false)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items =
            core::TopLevelActionResolver::resolveTopLevelItems(catalogue, {"member"}, disabled, c.aiEnabled);
        EXPECT_EQ(items, c.expected);
    }

    int calls = 0;
    const auto presented = core::TopLevelActionResolver::resolveTopLevelItems(
        catalogue, {"member"}, disabled, true, [&calls](const core::Action& a) {
            ++calls;
            return core::ActionPresentationModel{"Shown " + a.id(), core::ActionIcon::text("S")};
        });
    // Nine calls for six rows: the callback also runs for member, P.group.sub and P.loose, which
    // end without a row, so it cannot be used to count rows.
    EXPECT_EQ(calls, 9) << "once for every action but the AI preset";
    EXPECT_EQ(presented.front().title, "Shown plain");
    EXPECT_EQ(presented.front().icon, core::ActionIcon::text("S"));
}

TEST(TopLevelActionResolverTest, APackageThatMayNotRunIsOffWithItsReason) {
    const core::ActionList catalogue = {
        std::make_shared<core::GatedExtensionAction>("com.example.pkg", "Title of com.example.pkg",
                                                     core::ActionIcon::symbol("star"),
                                                     chromeFrom(Source::extensionPkg("com.example.pkg")),
                                                     core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}}),
    };
    // The disabled set is empty and AI is on, so the row is off because of the gate reason alone,
    // and the reason's text goes into offReason.
    auto expected = row("com.example.pkg", false);
    expected.offReason = "Needs approval";
    EXPECT_EQ(core::TopLevelActionResolver::resolveTopLevelItems(catalogue, {}, {}, true),
              std::vector<TopLevelActionItem>{expected});
}
