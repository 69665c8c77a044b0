/*
 * Checks how selection gate policies and the enumerations they use are read from JSON and written
 * back, and what the built-in policies contain. Decoding is strict: both keys are required, names
 * must match letter for letter, and a malformed value throws core::Error instead of falling back
 * to a default.
 */
#include <gtest/gtest.h>

#include "Core/Rules/SelectionGatePolicy.hpp"

using core::CursorClass;
using core::SelectionGatePolicy;

TEST(SelectionGatePolicyTest, DecodesAndRoundTrips) {
    auto policy = core::selectionGatePolicyFromJson(core::json::parseOrThrow(R"({"skipRoles":[],"allowedCursors":["beam"]})"));
    EXPECT_TRUE(policy.skipRoles.empty());
    EXPECT_EQ(policy.allowedCursors, std::set<CursorClass>{CursorClass::beam});

    // Repeated names are accepted and collapse, since both members behave as sets: two "beam" and
    // one "arrow" leave two cursors.
    auto repeated = core::selectionGatePolicyFromJson(
        core::json::parseOrThrow(R"({"skipRoles":["AXButton","AXButton"],"allowedCursors":["beam","beam","arrow"]})"));
    EXPECT_EQ(repeated, (SelectionGatePolicy{{"AXButton"}, {CursorClass::beam, CursorClass::arrow}}));

    const auto& original = SelectionGatePolicy::defaultPolicy();
    EXPECT_EQ(core::selectionGatePolicyFromJson(core::json::parseOrThrow(core::json::dump(core::toJson(original)))),
              original);
}

TEST(SelectionGatePolicyTest, RejectsMalformedJson) {
    // All of these parse as JSON, so the error comes from decoding the policy: a missing key,
    // wrong letter case, a string, number or null in the wrong place, and an array at the top.
    const char* rejected[] = {
        R"({"skipRoles":[]})",
        R"({"allowedCursors":["beam"]})",
        R"({"skipRoles":[],"allowedCursors":["Beam"]})",
        R"({"skipRoles":"AXButton","allowedCursors":[]})",
        R"({"skipRoles":[1],"allowedCursors":[]})",
        R"({"skipRoles":null,"allowedCursors":[]})",
        R"([])",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(core::selectionGatePolicyFromJson(core::json::parseOrThrow(text)), core::Error);
    }
}

TEST(SelectionGatePolicyTest, BuiltInPolicies) {
    const auto& strict = SelectionGatePolicy::defaultPolicy();
    const auto& lenient = SelectionGatePolicy::lenient();
    EXPECT_EQ(strict.skipRoles.size(), 17u);
    EXPECT_TRUE(strict.skipRoles.count("AXValueIndicator"));
    EXPECT_TRUE(lenient.skipRoles.empty());
    // The two policies differ in the roles they skip, not in the cursors they allow.
    EXPECT_EQ(strict.allowedCursors, lenient.allowedCursors);
    EXPECT_FALSE(strict.allowedCursors.count(CursorClass::other));
}

TEST(SelectionRetrievalModeTest, RawValuesAreExact) {
    EXPECT_EQ(core::selectionRetrievalModeFromJson("keyboard-copy"), core::SelectionRetrievalMode::keyboardCopy);
    EXPECT_THROW(core::selectionRetrievalModeFromJson("keyboardCopy"), core::Error);
    EXPECT_THROW(core::selectionRetrievalModeFromJson(3), core::Error);
    EXPECT_EQ(core::fromRaw<CursorClass>("pointingHand"), CursorClass::pointingHand);
    EXPECT_EQ(core::fromRaw<CursorClass>("pointinghand"), std::nullopt);
    // Converts every listed mode to its raw name and back, so a mode whose two directions disagree
    // is caught.
    for (auto mode : core::kAllSelectionRetrievalModes) {
        EXPECT_EQ(core::fromRaw<core::SelectionRetrievalMode>(core::toRaw(mode)), mode);
    }
}
