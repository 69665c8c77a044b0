/*
 * Defines the kinds of output an action can have and their conversion to and from raw names.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// What an action produces.
enum class ExtensionOutputKind { text, file, none, dynamic };

// `fromRaw` searches this array, so a new kind must be added here, with the size raised, as well
// as to the enum and `toRaw`.
inline constexpr std::array<ExtensionOutputKind, 4> kAllExtensionOutputKinds = {
    ExtensionOutputKind::text, ExtensionOutputKind::file, ExtensionOutputKind::none,
    ExtensionOutputKind::dynamic};

std::string_view toRaw(ExtensionOutputKind kind);
/// Exact, case-sensitive, untrimmed.
template <>
std::optional<ExtensionOutputKind> fromRaw<ExtensionOutputKind>(std::string_view raw);

}  // namespace core
