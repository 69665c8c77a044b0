/*
 * Edits one stored AI preset, found by its id, and adds new ones, with AIServiceManager as the
 * owner of the list. load copies the stored texts into the editable fields, save writes them back
 * trimmed, and confirmDelete stores the list without the preset.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/AIPresetEditor.hpp"

#include <algorithm>

#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Line breaks are kept: "\t Fix\n" becomes "Fix\n".
std::string AIPromptTexts::trimmingSpacesAndTabs(std::string_view text) {
    while (!text.empty() && isSpaceOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpaceOrTab(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool AIPromptTexts::canStore(std::string_view title, std::string_view prompt) {
    return !trimmingSpacesAndTabs(title).empty() && !trimmingSpacesAndTabs(prompt).empty();
}

AIPresetEditor::AIPresetEditor(AIServiceManager& manager, std::string presetID)
    : manager_(manager), presetID_(std::move(presetID)) {}

std::optional<AIActionPreset> AIPresetEditor::preset() const {
    for (const auto& preset : manager_.presets()) {
        if (preset.id == presetID_) return preset;
    }
    return std::nullopt;
}

bool AIPresetEditor::isCustom() const {
    const auto& defaults = AIServiceManager::defaultPresets();
    // Compares ids with the defaults, so a built-in preset stays built-in after its texts are
    // edited.
    return std::none_of(defaults.begin(), defaults.end(), [this](const auto& p) { return p.id == presetID_; });
}

void AIPresetEditor::load() {
    // Loading again would overwrite what the user has typed. The flag is set only once a preset
    // was found, so an earlier miss can be retried.
    if (loaded_) return;
    const auto stored = preset();
    if (!stored) return;
    title = stored->title;
    prompt = stored->prompt;
    loaded_ = true;
}

bool AIPresetEditor::save() {
    // Starts from a fresh copy of the stored preset, so fields other than the two texts keep their
    // current values.
    auto stored = preset();
    if (!stored || !canSave()) return false;
    stored->title = AIPromptTexts::trimmingSpacesAndTabs(title);
    stored->prompt = AIPromptTexts::trimmingSpacesAndTabs(prompt);
    manager_.updatePreset(*stored);
    return true;
}

bool AIPresetEditor::confirmDelete() {
    auto presets = manager_.presets();
    // If the id is already gone, nothing is erased and the result is still true.
    std::erase_if(presets, [this](const auto& p) { return p.id == presetID_; });
    manager_.setPresets(presets);
    confirmingDelete_ = false;
    return true;
}

std::optional<AIActionPreset> AINewPresetForm::add() {
    if (!canAdd()) return std::nullopt;
    return manager_.addCustomPreset(title, prompt);
}

}  // namespace app
