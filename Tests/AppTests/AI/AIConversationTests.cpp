/*
 * Pins down the prompt text that `AIConversation` builds for a follow-up request: the current
 * task, the original selection and the most recent steps. Exact strings are compared because the
 * wording and line breaks are themselves the behaviour under test. Further tests cover clipping by
 * visible characters and that appending a step leaves the source conversation unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuorinAction/AI/AIConversation.hpp"

namespace {

using app::AIConversation;

const std::string kHistoryHeading =
    "HISTORY — context only. These are the earlier steps of this session and they are ALREADY applied: do not redo "
    "them. Use them only to understand the user's intent and to keep the tone, language and formatting consistent "
    "with what they asked for before.";

// Numbers the steps from 1, so "ask 3" and "result 3" belong to the heading "Step 3" and a missing
// or misnumbered step shows up.
AIConversation withSteps(int count) {
    AIConversation conversation{"orig", {}};
    for (int i = 1; i <= count; ++i) {
        conversation.steps.push_back({"ask " + std::to_string(i), "result " + std::to_string(i)});
    }
    return conversation;
}

// The original is trimmed before quoting, while the task keeps its leading spaces and line break
// exactly as typed.
TEST(AIConversation, WithoutStepsTheOriginalIsTheText) {
    const AIConversation conversation{"  The original  ", {}};
    EXPECT_EQ(conversation.followUpTask("  shorter\n"),
              "CURRENT TASK (apply this to the text in the <text> block):\n  shorter\n\n\n" + kHistoryHeading +
                  "\nOriginal selection:\n\"\"\"\nThe original\n\"\"\"\n"
                  "No earlier steps: the <text> block below is the original selection (or the text the card "
                  "currently shows).\nEND OF HISTORY.");
}

TEST(AIConversation, TheLastFiveStepsAreWrittenOut) {
    // A single step is also the last one, so its result is not quoted but pointed to in the text
    // block.
    EXPECT_TRUE(withSteps(1).followUpTask("next").ends_with(
        "\"\"\"\norig\n\"\"\"\nStep 1 — the user asked: \"ask 1\"\n"
        "Result: the current text — it is the <text> block below.\nEND OF HISTORY."));

    struct Case {
        int steps;
        const char* omittedLine;  // nullptr: none
        int firstStep;
    };
    // Five steps fit. With seven, 7 - 5 = 2 are omitted and the first one written is step 3,
    // keeping its original number; six covers the singular wording.
    for (const Case c : {Case{5, nullptr, 1}, Case{6, "(1 earlier step omitted)", 2},
                         Case{7, "(2 earlier steps omitted)", 3}}) {
        const auto task = withSteps(c.steps).followUpTask("next");
        EXPECT_EQ(task.find("omitted") != std::string::npos, c.omittedLine != nullptr) << c.steps;
        if (c.omittedLine) {
            EXPECT_NE(task.find(std::string("\"\"\"\n") + c.omittedLine + "\nStep "), std::string::npos);
        }
        // The space after the number keeps "Step 1" from matching a longer number such as "Step
        // 10".
        EXPECT_EQ(task.find("Step " + std::to_string(c.firstStep - 1) + " "), std::string::npos);
        for (int step = c.firstStep; step <= c.steps; ++step) {
            EXPECT_NE(task.find("Step " + std::to_string(step) + " — the user asked: \"ask " + std::to_string(step) +
                                "\""),
                      std::string::npos);
            // Every step but the last quotes its result.
            EXPECT_EQ(task.find("Result:\n\"\"\"\nresult " + std::to_string(step) + "\n\"\"\"") != std::string::npos,
                      step < c.steps)
                << c.steps << " " << step;
        }
    }
}

TEST(AIConversation, ClippingCountsCharacters) {
    // Three emoji held together by two joiners: five scalars and 18 bytes in UTF-8, yet it must
    // count as 1 and never be cut in the middle.
    const std::string family = "👨‍👩‍👧";  // one character of several scalars
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Outer spaces go before counting, so 1500 letters with padding fit a limit of 1500. In "abc
    // defgh" the first six characters end in spaces, which are dropped before the ellipsis. The
    // ellipsis comes on top of the limit.
    const Case cases[] = {
        {std::string(300, 'a'), 300, std::string(300, 'a')},
        {std::string(301, 'a'), 300, std::string(300, 'a') + "…"},
        {"  " + std::string(1500, 'b') + "  ", 1500, std::string(1500, 'b')},
        {std::string(1501, 'b'), 1500, std::string(1500, 'b') + "…"},
        {"abc   defgh", 6, "abc…"},
        {family + family + family, 2, family + family + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(AIConversation::clipped(c.text, c.limit), c.expected) << c.text;

    // Shows the limits the prompt applies: 1500 characters for the original and 300 for what the
    // user asked, each exceeded by one here.
    AIConversation conversation{std::string(1501, 'o'), {{std::string(301, 'i'), "r"}, {"x", "y"}}};
    const auto task = conversation.followUpTask("go");
    EXPECT_NE(task.find("\"\"\"\n" + std::string(1500, 'o') + "…\n\"\"\""), std::string::npos);
    EXPECT_NE(task.find("asked: \"" + std::string(300, 'i') + "…\""), std::string::npos);
}

}  // namespace

namespace {

TEST(AIConversation, AppendingAddsOneStepToACopy) {
    const auto conversation = withSteps(2);
    const auto longer = conversation.appending("shorter", "short");
    // Compared with a freshly built conversation, which would differ if `appending` had changed
    // its source.
    EXPECT_EQ(conversation, withSteps(2));
    ASSERT_EQ(longer.steps.size(), 3u);
    EXPECT_EQ(longer.original, "orig");
    EXPECT_EQ(longer.steps.back(), (AIConversation::Step{"shorter", "short"}));
    EXPECT_EQ(std::vector(longer.steps.begin(), longer.steps.begin() + 2), conversation.steps);
}

}  // namespace
