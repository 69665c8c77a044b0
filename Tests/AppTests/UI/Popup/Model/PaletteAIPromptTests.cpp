/*
 * Tests the text side of the palette's AI prompt: when its rows are offered, how the typed words
 * become a prompt, and how they become a short tool title. White space is collapsed on the way to
 * both prompts and titles. The last test runs a source object that gives the palette its rows,
 * instruction and secondary title, and expects the same results from it as from the functions
 * tested before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

namespace {

using app::PaletteAIPrompt;
using app::PaletteAIPromptRow;
using Results = PaletteAIPrompt::Results;

// The count is of pieces, not bytes: 45 pieces of a two-byte letter make 90 bytes.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(PaletteAIPrompt, RowsAppearOnlyForAnInstructionNoActionMatched) {
    const std::vector<PaletteAIPromptRow> all{PaletteAIPromptRow::apply, PaletteAIPromptRow::ask,
                                              PaletteAIPromptRow::save};
    struct Case {
        const char* name;
        std::string text;
        bool aiEnabled;
        Results results;
        bool offered;
    };
    // The white-space case includes U+2003, a space outside ASCII, so a check for ASCII blanks
    // alone would wrongly offer the rows.
    const std::vector<Case> cases = {
        {"letters, nothing found", "make it formal", true, Results::none, true},
        {"only white space", " \t\n\u2003", true, Results::none, false},
        {"empty", "", true, Results::none, false},
        {"an action matched", "make it formal", true, Results::some, false},
        {"AI off", "make it formal", false, Results::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaletteAIPrompt::rows(c.text, c.aiEnabled, c.results),
                  c.offered ? all : std::vector<PaletteAIPromptRow>{});
    }
    EXPECT_EQ(PaletteAIPrompt::rowTitle(PaletteAIPromptRow::apply, "x"), "Rewrite Selection");
    EXPECT_EQ(PaletteAIPrompt::rowTitle(PaletteAIPromptRow::ask, "x"), "Ask a Question");
    EXPECT_EQ(PaletteAIPrompt::rowTitle(PaletteAIPromptRow::save, "x"), "Save as AI Tool");
    EXPECT_EQ(PaletteAIPrompt::secondaryActionTitle(false), "Copy");
    EXPECT_EQ(PaletteAIPrompt::secondaryActionTitle(true), "Replace");
    // With no value the title is the same as for true.
    EXPECT_EQ(PaletteAIPrompt::secondaryActionTitle(std::nullopt), "Replace");
}

TEST(PaletteAIPrompt, PromptsAreTheCollapsedInstructionAndAFixedBlock) {
    const std::string typed = "  make\tit \n\n formal  ";
    EXPECT_EQ(PaletteAIPrompt::instruction(typed), "make it formal");
    struct Case {
        const char* name;
        std::string prompt;
        // Bytes after the instruction, the two newlines included. For the question, 23 up to the
        // first rule, 88 for that rule, 1 newline and 67 for the second rule make 179.
        std::size_t blockLength;
        std::string firstRule;
        std::string secondRule;
    };
    const std::vector<Case> cases = {
        {"question", PaletteAIPrompt::standaloneQuestionPrompt(typed), 179,
         "1. Output a short 2-4 word title for this question/topic inside <title>...</title> tags.",
         "2. Output your answer or response inside <result>...</result> tags."},
        {"task", PaletteAIPrompt::askAITaskPrompt(typed), 167,
         "1. Output a short 2-4 word title for this task inside <title>...</title> tags.",
         "2. Output your transformed text inside <result>...</result> tags."},
        {"tool", PaletteAIPrompt::saveToolTaskPrompt(typed), 250,
         "1. Output a clean, concise 2-4 word action tool name for this reusable tool inside <title>...</title> "
         "tags (e.g. \"Formal Email Rewriter\", \"Translate to Slovak\").",
         "2. Output your transformed text inside <result>...</result> tags."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.prompt, "make it formal\n\nFormat requirements:\n" + c.firstRule + "\n" + c.secondRule);
        EXPECT_EQ(c.prompt.size() - std::string("make it formal").size(), c.blockLength);
    }
}

TEST(PaletteAIPrompt, ToolTitlesCountCharactersNotBytes) {
    const std::string forty = "a" + repeated("b", 39);
    // 46 characters, over the limit. A cut at 39 still contains the space after 25, and the title
    // ends there: 25 letters and the ellipsis.
    const std::string twoWords = repeated("x", 25) + " " + repeated("y", 20);  // last space after 25
    // Also 46, but the only space is too near the front to cut at, so 39 characters stay: 10, the
    // space and 28.
    const std::string earlySpace = repeated("x", 10) + " " + repeated("y", 35);  // space after 10 only
    const std::string accents = repeated("é", 45);  // two bytes each
    // One grapheme of three scalars (e + two combining marks), 41 of them.
    const std::string combining = repeated("e\u0301\u0323", 41);
    struct Case {
        const char* name;
        std::string text;
        std::string title;
    };
    // The limit of 40 includes the ellipsis, so a longer text keeps at most 39 characters. The
    // last case shows the order of the steps: ß becomes SS first, giving 42 characters, and the
    // cut then keeps SSig and 35 of the 38 z's. Cutting before the change of case would end at 41.
    const std::vector<Case> cases = {
        {"empty", "   ", ""},
        {"first letter only", "make IT formal", "Make IT formal"},
        {"white space collapsed", " make \n it ", "Make it"},
        {"digit first", "2 bullet points", "2 bullet points"},
        {"exactly 40", forty, "A" + repeated("b", 39)},
        {"41 without a space", forty + "c", "A" + repeated("b", 38) + "…"},
        {"cut at the last space", twoWords, repeated("X", 1) + repeated("x", 24) + "…"},
        {"space too early", earlySpace, "X" + repeated("x", 9) + " " + repeated("y", 28) + "…"},
        {"two-byte letters", accents, "É" + repeated("é", 38) + "…"},
        {"combining marks", combining, "E\u0301\u0323" + repeated("e\u0301\u0323", 38) + "…"},
        {"longer upper case", "ßig" + repeated("z", 38), "SSig" + repeated("z", 35) + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto title = PaletteAIPrompt::toolTitle(c.text);
        EXPECT_EQ(title, c.title);
        // Counted in graphemes, so an e with two combining marks counts once although it takes
        // five bytes.
        EXPECT_LE(core::text::graphemeCount(title), 40u);
    }
}

}  // namespace

#include "QuorinAction/UI/Popup/Model/PaletteAIPromptSource.hpp"

namespace {

TEST(PaletteAIPromptSource, ThePalettesRowsComeFromThePromptFunctions) {
    const app::PaletteAIPromptSource source;
    using Kind = app::PalettePromptRow::Kind;
    // The extra spaces do not stop the rows. The next call also has AI on but passes true as the
    // last argument, and gets none.
    EXPECT_EQ(source.rows(" fix  it ", true, false),
              (std::vector<app::PalettePromptRow>{
                  {Kind::apply, "Rewrite Selection"}, {Kind::ask, "Ask a Question"}, {Kind::save, "Save as AI Tool"}}));
    EXPECT_TRUE(source.rows("fix it", true, true).empty());
    EXPECT_TRUE(source.rows("fix it", false, false).empty());
    EXPECT_EQ(source.instruction(" fix \n it "), "fix it");
    EXPECT_EQ(source.secondaryActionTitle(false), "Copy");
}

}  // namespace
