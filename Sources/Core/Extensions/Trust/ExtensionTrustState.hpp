#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Whether the user has turned a package on, stored as its raw value per package identifier.
enum class ExtensionTrustState {
    seen,     // found without a recorded state
    trusted,  // turned on
    revoked,  // turned off
};

inline constexpr std::array<ExtensionTrustState, 3> kAllExtensionTrustStates = {
    ExtensionTrustState::seen, ExtensionTrustState::trusted, ExtensionTrustState::revoked};

std::string_view toRaw(ExtensionTrustState state);
/// Exact, case-sensitive, untrimmed.
template <>
std::optional<ExtensionTrustState> fromRaw<ExtensionTrustState>(std::string_view raw);

json::Json toJson(ExtensionTrustState state);
/// Exactly a raw value, else core::Error.
ExtensionTrustState extensionTrustStateFromJson(const json::Json& value);

}  // namespace core
