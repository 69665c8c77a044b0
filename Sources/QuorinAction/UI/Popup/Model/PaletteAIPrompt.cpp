/*
 * Turns text typed in the palette into row offers, AI prompts and tool titles. Each of the
 * prompts, the title and the decision to offer rows start from the same whitespace-normalised
 * instruction, so they agree on what counts as empty. The prompts append a fixed format block that
 * asks for title and result tags; the tool title is shortened by graphemes instead.
 */
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

constexpr std::size_t titleLimit = 40;
// Compared with the index of a space, which is also the number of graphemes left when the title is
// cut there.
constexpr std::size_t minimumWordCut = 19;

// The blocks the answers are parsed by: the title and result tags must stay as they are.
constexpr std::string_view questionBlock =
    "\n\nFormat requirements:\n"
    "1. Output a short 2-4 word title for this question/topic inside <title>...</title> tags.\n"
    "2. Output your answer or response inside <result>...</result> tags.";
constexpr std::string_view taskBlock =
    "\n\nFormat requirements:\n"
    "1. Output a short 2-4 word title for this task inside <title>...</title> tags.\n"
    "2. Output your transformed text inside <result>...</result> tags.";
constexpr std::string_view toolBlock =
    "\n\nFormat requirements:\n"
    "1. Output a clean, concise 2-4 word action tool name for this reusable tool inside <title>...</title> tags "
    "(e.g. \"Formal Email Rewriter\", \"Translate to Slovak\").\n"
    "2. Output your transformed text inside <result>...</result> tags.";

bool isSpaceOrTab(const std::string& grapheme) { return grapheme == " " || grapheme == "\t"; }

}  // namespace

std::string PaletteAIPrompt::instruction(std::string_view text) {
    std::string out;
    std::string piece;
    // Adds the separator only between two pieces, so runs of white space collapse and none is left
    // at either end: "  fix \n my text " gives "fix my text".
    const auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    for (const char32_t scalar : core::text::scalars(text)) {
        if (core::text::isWhitespace(scalar)) {
            flush();
        } else {
            piece += core::text::fromScalar(scalar);
        }
    }
    // The last word has no white space after it to flush it.
    flush();
    return out;
}

std::vector<PaletteAIPromptRow> PaletteAIPrompt::rows(std::string_view text, bool aiEnabled, Results results) {
    if (!aiEnabled || results == Results::some || instruction(text).empty()) return {};
    return {kAllPaletteAIPromptRows.begin(), kAllPaletteAIPromptRows.end()};
}

std::string PaletteAIPrompt::rowTitle(PaletteAIPromptRow row, std::string_view) {
    switch (row) {
        case PaletteAIPromptRow::apply: return core::L("Rewrite Selection");
        case PaletteAIPromptRow::ask: return core::L("Ask a Question");
        case PaletteAIPromptRow::save: return core::L("Save as AI Tool");
    }
    return {};
}

std::string PaletteAIPrompt::secondaryActionTitle(std::optional<bool> canPaste) {
    // An empty optional does not equal false, so an unknown target gets "Replace" like one that
    // can paste.
    return canPaste == false ? core::L("Copy") : core::L("Replace");
}

std::string PaletteAIPrompt::standaloneQuestionPrompt(std::string_view text) {
    return instruction(text) + std::string(questionBlock);
}

std::string PaletteAIPrompt::askAITaskPrompt(std::string_view text) { return instruction(text) + std::string(taskBlock); }

std::string PaletteAIPrompt::saveToolTaskPrompt(std::string_view text) {
    return instruction(text) + std::string(toolBlock);
}

std::string PaletteAIPrompt::toolTitle(std::string_view text) {
    const auto base = instruction(text);
    // Also guards the front() calls below, which need at least one grapheme.
    if (base.empty()) return {};
    auto characters = core::text::graphemes(base);
    // The upper-case form may be longer ("ß" gives "SS"), so the title is counted after it.
    characters.front() = core::text::uppercased(characters.front());
    // Joined and split again because the first element may now hold several graphemes: 40
    // characters starting with "ß" become 41 and are cut.
    characters = core::text::graphemes(core::text::join(characters, ""));
    if (characters.size() <= titleLimit) return core::text::join(characters, "");

    // One place is left for the ellipsis: 39 graphemes plus "…" make 40.
    std::vector<std::string> head(characters.begin(), characters.begin() + (titleLimit - 1));
    // Only the last space counts. At index 30 it leaves 30 graphemes before the ellipsis; at index
    // 10 the word cut would lose too much, so all 39 stay and the word is split.
    for (std::size_t i = head.size(); i-- > 0;) {
        if (head[i] != " ") continue;
        if (i >= minimumWordCut) head.resize(i);
        break;
    }
    std::size_t begin = 0;
    std::size_t end = head.size();
    while (begin < end && isSpaceOrTab(head[begin])) ++begin;
    while (end > begin && isSpaceOrTab(head[end - 1])) --end;
    return core::text::join({head.begin() + static_cast<std::ptrdiff_t>(begin),
                             head.begin() + static_cast<std::ptrdiff_t>(end)},
                            "") +
           "…";
}

}  // namespace app
