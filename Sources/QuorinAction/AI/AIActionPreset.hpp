#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// A named instruction the user runs on the selected text; each is an action of the catalogue.
struct AIActionPreset {
    std::string id;  // fixed words for the defaults, "custom_" + 8 characters for the user's
    std::string title;
    std::string prompt;
    bool isEnabled = true;

    bool operator==(const AIActionPreset&) const = default;

    /// A compact JSON array of {"id", "title", "prompt", "isEnabled"} objects; nothing when a
    /// text is not UTF-8.
    static std::optional<std::string> encodeList(const std::vector<AIActionPreset>& presets);
    /// Strict: every member present with its type; nothing when the text is no such array.
    static std::optional<std::vector<AIActionPreset>> decodeList(std::string_view json);
};

}  // namespace app
