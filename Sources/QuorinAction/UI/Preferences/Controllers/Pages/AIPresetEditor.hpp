#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuorinAction/AI/AIActionPreset.hpp"

namespace app {

class AIServiceManager;

/// The texts of the AI action pages: what the user types, before it is stored.
struct AIPromptTexts {
    AIPromptTexts() = delete;

    /// Without leading and trailing spaces and tabs; line breaks stay.
    static std::string trimmingSpacesAndTabs(std::string_view text);
    /// Both hold a character besides spaces and tabs (a line break counts).
    static bool canStore(std::string_view title, std::string_view prompt);
};

/// The page that edits one AI action: its title and prompt are loaded from the stored preset
/// once, so a later change of the list never overwrites what the user types; a custom preset
/// can be deleted after a confirmation in the page's footer. Every command answers whether the
/// page closes. Main thread; the manager outlives it.
class AIPresetEditor final {
public:
    AIPresetEditor(AIServiceManager& manager, std::string presetID);

    const std::string& presetID() const { return presetID_; }
    std::optional<AIActionPreset> preset() const;
    /// Not one of the default presets: only those can be deleted.
    bool isCustom() const;
    bool isLoaded() const { return loaded_; }
    /// Whether the page has anything to show: the preset exists or was loaded before.
    bool hasContent() const { return loaded_ || preset().has_value(); }

    std::string title;
    std::string prompt;

    /// Fills the texts from the stored preset, the first time only.
    void load();
    bool canSave() const { return AIPromptTexts::canStore(title, prompt); }
    /// Stores the trimmed texts under the preset's id, keeping its switch and place; closes.
    /// Nothing when the preset is gone meanwhile (the page stays).
    bool save();

    bool isConfirmingDelete() const { return confirmingDelete_; }
    void askToDelete() { confirmingDelete_ = true; }
    void cancelDelete() { confirmingDelete_ = false; }
    /// Saves the list without this preset; closes.
    bool confirmDelete();

private:
    AIServiceManager& manager_;
    std::string presetID_;
    bool loaded_ = false;
    bool confirmingDelete_ = false;
};

/// The page that adds an AI action; the new one comes last, switched on.
class AINewPresetForm final {
public:
    explicit AINewPresetForm(AIServiceManager& manager) : manager_(manager) {}

    std::string title;
    std::string prompt;

    bool canAdd() const { return AIPromptTexts::canStore(title, prompt); }
    /// Adds it (creation trims white space and line breaks); closes. Nothing while `canAdd` is false.
    std::optional<AIActionPreset> add();

private:
    AIServiceManager& manager_;
};

}  // namespace app
