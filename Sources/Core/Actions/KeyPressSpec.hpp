#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/RawEnum.hpp"

namespace core {

/// A key press to simulate. The key is kept as written ("K", "delete"); the application's
/// result handler maps it to a key code.
struct KeyPressSpec {
    enum class KeyModifier { command, shift, option, control };

    std::string key;
    std::vector<KeyModifier> modifiers = {};  // in the order written, duplicates kept

    /// Parses "cmd+shift+K" or "Ctrl + Alt + delete": parts split at "+" and trimmed, the last
    /// the key, the others modifier names (command/cmd, shift, option/alt, control/ctrl, in any
    /// letter case). Nothing for an empty key or an empty or unknown modifier.
    static std::optional<KeyPressSpec> fromManifestString(std::string_view text);

    bool operator==(const KeyPressSpec&) const = default;
};

inline constexpr std::array<KeyPressSpec::KeyModifier, 4> kAllKeyModifiers = {
    KeyPressSpec::KeyModifier::command, KeyPressSpec::KeyModifier::shift, KeyPressSpec::KeyModifier::option,
    KeyPressSpec::KeyModifier::control};

std::string_view toRaw(KeyPressSpec::KeyModifier modifier);
template <>
std::optional<KeyPressSpec::KeyModifier> fromRaw<KeyPressSpec::KeyModifier>(std::string_view raw);

}  // namespace core
