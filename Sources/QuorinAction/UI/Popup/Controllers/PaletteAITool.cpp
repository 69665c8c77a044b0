/*
 * Turns a palette instruction into a stored AI tool, reusing a matching preset before adding one,
 * and supplies the callback that later retitles it.
 */
#include "QuorinAction/UI/Popup/Controllers/PaletteAITool.hpp"

#include "Core/Log.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

namespace app {

PaletteAITool PaletteAITool::saved(AIServiceManager& ai, const std::string& instruction) {
    auto found = AIServiceManager::presetMatchingPrompt(ai.presets(), instruction);
    PaletteAITool tool;
    tool.isNew = !found;
    // The preset is held by shared pointer so that a renamer's title change also shows in this
    // tool.
    tool.preset = std::make_shared<AIActionPreset>(
        found ? *found : ai.addCustomPreset(PaletteAIPrompt::toolTitle(instruction), instruction));
    if (tool.isNew) core::Log::ai().notice("Saved a palette prompt as AI tool {}", core::pub(tool.preset->title));
    return tool;
}

std::function<void(const std::string&)> PaletteAITool::renamer(AIServiceManager& ai) const {
    // The callback shares the preset and may outlive the tool, but it holds the manager by
    // reference, so the manager must outlive it.
    return [&ai, preset = preset](const std::string& generated) {
        const auto title = core::text::trim(generated);
        if (title.empty() || title == preset->title) return;
        preset->title = title;
        ai.updatePreset(*preset);
    };
}

}  // namespace app
