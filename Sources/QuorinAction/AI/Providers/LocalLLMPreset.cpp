/*
 * Holds the defaults of each kind of local server in one static table and answers the lookups by
 * preset from it. The enumerator's number is the row index, so table and enum must change
 * together.
 */
#include "QuorinAction/AI/Providers/LocalLLMPreset.hpp"

#include "Core/System/Localization.hpp"

namespace app {

namespace {

struct PresetRow {
    std::string_view raw;
    std::string_view displayName;
    int port;
    std::string_view primaryModel;
    std::vector<std::string_view> models;
    bool disablesThinking;
};

const PresetRow& row(LocalLLMPreset preset) {
    static const std::array<PresetRow, 5> rows = {{
        {"lmstudio", "LM Studio", 1234, "qwen2.5-coder-7b-instruct", {"default"}, false},
        {"ollama", "Ollama", 11434, "llama3.2", {"llama3.2", "llama3.1", "qwen2.5", "mistral", "deepseek-r1"}, true},
        {"jan", "Jan", 1337, "mistral", {"default"}, false},
        {"llamacpp", "llama.cpp / LocalAI", 8080, "default", {"default"}, false},
        {"custom", "Custom Local Server", 1234, "default", {"default"}, false},
    }};
    // The index is not checked: rows must stand in the order of the enumerators, and a new
    // enumerator needs its own row and a larger array size.
    return rows[static_cast<std::size_t>(preset)];
}

}  // namespace

std::string_view toRaw(LocalLLMPreset preset) { return row(preset).raw; }

std::string displayName(LocalLLMPreset preset) { return core::L(row(preset).displayName); }

std::string defaultBaseURL(LocalLLMPreset preset) {
    // For ollama the result ends in ":11434/v1". With no slash at the end, an endpoint such as
    // "/models" can be appended directly.
    return "http://" + std::string(kLocalLLMHost) + ":" + std::to_string(row(preset).port) + "/v1";
}

std::string primaryModel(LocalLLMPreset preset) { return std::string(row(preset).primaryModel); }

std::vector<std::string> defaultModels(LocalLLMPreset preset) {
    const auto& models = row(preset).models;
    return {models.begin(), models.end()};
}

bool disablesThinking(LocalLLMPreset preset) { return row(preset).disablesThinking; }

}  // namespace app

namespace core {
template <>
std::optional<app::LocalLLMPreset> fromRaw<app::LocalLLMPreset>(std::string_view raw) {
    // Searches the list of all presets, so a preset left out of kAllLocalLLMPresets could not be
    // read back from its raw name.
    return findRaw(app::kAllLocalLLMPresets, raw);
}
}  // namespace core
