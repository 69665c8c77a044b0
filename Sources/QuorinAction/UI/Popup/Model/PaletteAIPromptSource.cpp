/*
 * Adapts the static PaletteAIPrompt functions to the PalettePromptSource interface and keeps no
 * state of its own. The rows' order and the conditions for offering them come from
 * PaletteAIPrompt; this side translates the row kinds and attaches the titles.
 */
#include "QuorinAction/UI/Popup/Model/PaletteAIPromptSource.hpp"

#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

namespace app {

namespace {

PalettePromptRow::Kind kind(PaletteAIPromptRow row) {
    switch (row) {
        case PaletteAIPromptRow::apply: return PalettePromptRow::Kind::apply;
        case PaletteAIPromptRow::ask: return PalettePromptRow::Kind::ask;
        case PaletteAIPromptRow::save: return PalettePromptRow::Kind::save;
    }
    // Reached only by a value outside the three enumerators; the switch has no default.
    return PalettePromptRow::Kind::apply;
}

}  // namespace

std::vector<PalettePromptRow> PaletteAIPromptSource::rows(const std::string& query, bool aiEnabled,
                                                          bool anyActionMatched) const {
    std::vector<PalettePromptRow> out;
    // A match becomes Results::some, for which PaletteAIPrompt::rows returns nothing, so the loop
    // below adds no row.
    const auto results = anyActionMatched ? PaletteAIPrompt::Results::some : PaletteAIPrompt::Results::none;
    for (const auto row : PaletteAIPrompt::rows(query, aiEnabled, results)) {
        out.push_back({kind(row), PaletteAIPrompt::rowTitle(row, query)});
    }
    return out;
}

std::string PaletteAIPromptSource::instruction(const std::string& query) const {
    return PaletteAIPrompt::instruction(query);
}

std::string PaletteAIPromptSource::secondaryActionTitle(std::optional<bool> canPaste) const {
    return PaletteAIPrompt::secondaryActionTitle(canPaste);
}

}  // namespace app
