#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/AI/AIActionPreset.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/Providers/LocalLLMPreset.hpp"

namespace app {

/// The one owner of the AI settings and the AI presets. Keeps no copy of any setting: every
/// property reads and writes the settings store, so a change made elsewhere is seen at the
/// next read. Observers are told before each write (`objectWillChange`); every write of the
/// preset list is announced on `presetsDidChange` with this manager as the sender.
///
/// Main thread only.
class AIServiceManager final {
public:
    /// The raw name of the presets-changed announcement.
    static constexpr std::string_view presetsDidChangeName = "Velloq.AIActionPresetsDidChange";
    static constexpr std::string_view actionIDPrefix = "ai.preset.";

    /// Takes over the older Ollama settings once and moves a stored on-device provider to the
    /// local one where the on-device model is not supported.
    explicit AIServiceManager(core::SettingsStore& settingsStore);
    AIServiceManager(const AIServiceManager&) = delete;
    AIServiceManager& operator=(const AIServiceManager&) = delete;

    /// The instance over the process's settings store, created on first use.
    static AIServiceManager& shared();

    /// The process-wide announcement of preset-list writes; the value is the sender.
    static const core::Subject<const void*>& presetsDidChange();

    const core::Subject<std::monostate>& objectWillChange() const { return objectWillChange_; }

    bool isAIEnabled() const;
    void setAIEnabled(bool enabled);
    std::string activeProviderRaw() const;
    void setActiveProviderRaw(const std::string& raw);
    std::string localPresetRaw() const;
    void setLocalPresetRaw(const std::string& raw);
    std::string localURL() const;
    void setLocalURL(const std::string& url);
    std::string localModel() const;
    void setLocalModel(const std::string& model);
    std::string localCustomModel() const;
    void setLocalCustomModel(const std::string& model);
    /// The older names of the local server's URL and model.
    std::string ollamaURL() const { return localURL(); }
    void setOllamaURL(const std::string& url) { setLocalURL(url); }
    std::string ollamaModel() const { return localModel(); }
    void setOllamaModel(const std::string& model) { setLocalModel(model); }
    /// Written as given; only `setPresets` announces a preset change.
    std::string actionPresetsJSON() const;
    void setActionPresetsJSON(const std::string& json);

    AIProviderType activeProviderType() const;
    void setActiveProviderType(AIProviderType type);
    /// `lmstudio` for an unknown stored value.
    LocalLLMPreset localPreset() const;
    /// Stores the preset, its default base URL and the first of its default models.
    void setLocalPreset(LocalLLMPreset preset);
    /// The trimmed custom model when the model is "custom", else the model.
    std::string effectiveLocalModel() const;

    /// The provider to use now, a new one on every call (the override when one is set).
    std::shared_ptr<const AIProvider> currentProvider() const;
    void setProviderOverride(std::shared_ptr<const AIProvider> provider) { providerOverride_ = std::move(provider); }

    /// The stored list; the defaults when none was saved or it cannot be read (logged once per
    /// process). A saved empty list stays empty.
    std::vector<AIActionPreset> presets() const;
    void setPresets(const std::vector<AIActionPreset>& presets);
    /// The enabled presets; the first default preset alone when none is enabled.
    std::vector<AIActionPreset> enabledPresets() const;
    static const std::vector<AIActionPreset>& defaultPresets();

    /// Replaces the first preset with the same id, else appends it.
    void updatePreset(const AIActionPreset& preset);
    AIActionPreset addCustomPreset(std::string_view title, std::string_view prompt);
    /// A new enabled preset "custom_" + 8 characters of a UUID, title and prompt trimmed.
    static AIActionPreset makeCustomPreset(std::string_view title, std::string_view prompt);
    /// Writes only when the order changed.
    void movePreset(const std::string& id, std::ptrdiff_t gap);
    /// Moves the preset to the gap (0 before the first, the count after the last; clamped).
    static std::vector<AIActionPreset> reordering(std::vector<AIActionPreset> presets, const std::string& id,
                                                  std::ptrdiff_t gap);
    void resetPresetsToDefault();

    /// The preset behind an "ai.preset." action id.
    std::optional<AIActionPreset> presetForActionID(std::string_view actionID) const;
    std::optional<AIActionPreset> presetMatchingPrompt(std::string_view prompt) const;
    /// The first preset whose prompt equals the given one apart from letter case and runs of
    /// white space; nothing for a blank prompt.
    static std::optional<AIActionPreset> presetMatchingPrompt(const std::vector<AIActionPreset>& presets,
                                                              std::string_view prompt);
    std::string promptForPreset(const AIActionPreset& preset) const { return preset.prompt; }

private:
    void willChange() const { objectWillChange_.send(std::monostate{}); }

    core::SettingsStore& settingsStore_;
    std::shared_ptr<const AIProvider> providerOverride_;
    core::Subject<std::monostate> objectWillChange_;
};

namespace detail {
/// Lets a test see the once-per-process log of an unreadable preset list again.
void resetPresetDecodeFailureLog();
}  // namespace detail

}  // namespace app
