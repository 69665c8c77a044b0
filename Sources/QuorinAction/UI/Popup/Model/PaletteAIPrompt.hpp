#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The offers the palette makes of typed text when no action matches it.
enum class PaletteAIPromptRow { apply, ask, save };

inline constexpr std::array<PaletteAIPromptRow, 3> kAllPaletteAIPromptRows = {
    PaletteAIPromptRow::apply, PaletteAIPromptRow::ask, PaletteAIPromptRow::save};

/// Typed text as an AI instruction: when the palette offers it, how the offers are named, and
/// the prompts and titles the AI runs use. Pure functions; characters are graphemes.
struct PaletteAIPrompt {
    PaletteAIPrompt() = delete;

    /// Whether the palette's search found any action.
    enum class Results { none, some };

    /// The text split at white space and line breaks, empty pieces dropped, joined by single
    /// spaces.
    static std::string instruction(std::string_view text);
    /// Apply, ask and save, in that order, only when AI is on, the instruction is not empty and
    /// no action matched.
    static std::vector<PaletteAIPromptRow> rows(std::string_view text, bool aiEnabled, Results results);
    static std::string rowTitle(PaletteAIPromptRow row, std::string_view query);
    /// "Copy" only when the target definitely takes no paste.
    static std::string secondaryActionTitle(std::optional<bool> canPaste);

    static std::string standaloneQuestionPrompt(std::string_view text);
    static std::string askAITaskPrompt(std::string_view text);
    static std::string saveToolTaskPrompt(std::string_view text);
    /// The instruction with its first character upper-cased, at most 40 characters, cut at a
    /// word where that keeps at least 19 characters.
    static std::string toolTitle(std::string_view text);
};

}  // namespace app
