/*
 * Stores the preset list as JSON text and reads it back. Both directions are all or nothing: one
 * bad preset makes the whole call return nothing, so a caller never gets a shortened list.
 */
#include "QuorinAction/AI/AIActionPreset.hpp"

#include "Core/System/Json.hpp"
#include "Core/System/Text.hpp"

namespace app {

std::optional<std::string> AIActionPreset::encodeList(const std::vector<AIActionPreset>& presets) {
    auto array = core::json::Json::array();
    for (const auto& preset : presets) {
        for (const auto* text : {&preset.id, &preset.title, &preset.prompt}) {
            // Checked before the preset enters the array, so the dump only sees valid UTF-8.
            if (!core::text::isValidUTF8(*text)) return std::nullopt;
        }
        array.push_back(core::json::Json{
            {"id", preset.id}, {"title", preset.title}, {"prompt", preset.prompt}, {"isEnabled", preset.isEnabled}});
    }
    return core::json::dump(array);
}

std::optional<std::vector<AIActionPreset>> AIActionPreset::decodeList(std::string_view json) {
    const auto parsed = core::json::parse(json);
    // An empty array is valid and gives an empty list, which differs from the nothing returned for
    // unreadable text.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<AIActionPreset> presets;
    presets.reserve(parsed->size());
    try {
        for (const auto& element : *parsed) {
            const auto& object = core::json::asObject(element, "preset");
            // The values fill the struct by position, so their order must match the order of its
            // members.
            presets.push_back({core::json::required<std::string>(object, "id"),
                               core::json::required<std::string>(object, "title"),
                               core::json::required<std::string>(object, "prompt"),
                               core::json::required<bool>(object, "isEnabled")});
        }
    } catch (const core::Error&) {
        return std::nullopt;
    }
    return presets;
}

}  // namespace app
