/*
 * Checks the placeholder action shown in place of a package that may not run: it keeps the
 * package's identifier, stays enabled so that it can be chosen, and answers with an informational
 * toast whose text depends on the gate reason.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

using core::ExtensionGateReason;

TEST(GatedExtensionActionTest, StandsInForThePackageAndSaysWhy) {
    struct Case {
        ExtensionGateReason reason;
        const char* message;
    };
    // The version in the first reason is inserted into the message, so "2.1" reads "needs Velloq
    // 2.1 or newer"; the other reasons have fixed texts.
    const Case cases[] = {
        {{ExtensionGateReason::NeedsNewerApp{"2.1"}}, "This extension needs Velloq 2.1 or newer."},
        {{ExtensionGateReason::NotEnabled{}},
         "This extension isn't enabled yet \u2014 review it in Preferences."},
        {{ExtensionGateReason::FilesChanged{}},
         "This extension was disabled because its files changed \u2014 review it in Preferences."},
        {{ExtensionGateReason::Revoked{}}, "This extension is disabled \u2014 enable it in Preferences."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const core::GatedExtensionAction gated("com.example.pkg", "Example", core::ActionIcon::symbol("lock"),
                                               core::ActionChrome(), c.reason);
        EXPECT_EQ(gated.id(), "com.example.pkg");
        EXPECT_TRUE(gated.isEnabled(core::ActionContext{}));
        const auto result = gated.perform(core::ActionContext{});
        // Must stop the test on another result kind, because the toast pointer is dereferenced
        // next.
        ASSERT_TRUE(result.is<core::result::Toast>());
        EXPECT_EQ(result.as<core::result::Toast>()->feedback,
                  (core::StatusFeedback{.message = c.message, .style = core::StatusFeedback::Style::info}));
    }
}
