#pragma once

#include "QuorinAction/UI/Popup/Model/PalettePromptRow.hpp"

namespace app {

/// The palette's prompt rows as `PaletteAIPrompt` decides and names them.
class PaletteAIPromptSource final : public PalettePromptSource {
public:
    std::vector<PalettePromptRow> rows(const std::string& query, bool aiEnabled, bool anyActionMatched) const override;
    std::string instruction(const std::string& query) const override;
    std::string secondaryActionTitle(std::optional<bool> canPaste) const override;
};

}  // namespace app
