#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QuorinAction/AI/AIActionPreset.hpp"

namespace app {

class AIServiceManager;

/// The AI tool a palette instruction is saved as: the tool whose prompt matches it (spacing and
/// case aside), else a new one named for it.
struct PaletteAITool {
    std::shared_ptr<AIActionPreset> preset;
    bool isNew = false;

    /// Finds or adds the tool of `instruction`.
    static PaletteAITool saved(AIServiceManager& ai, const std::string& instruction);
    /// Renames the tool to each title the model gives, written only when the name changes.
    std::function<void(const std::string&)> renamer(AIServiceManager& ai) const;
};

}  // namespace app
