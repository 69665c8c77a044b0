#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Where an installed package came from, stored as its raw value per package identifier.
enum class ExtensionSource { store, package, developer, local };

inline constexpr std::array<ExtensionSource, 4> kAllExtensionSources = {
    ExtensionSource::store, ExtensionSource::package, ExtensionSource::developer, ExtensionSource::local};

std::string_view toRaw(ExtensionSource source);
/// Exact, case-sensitive, untrimmed.
template <>
std::optional<ExtensionSource> fromRaw<ExtensionSource>(std::string_view raw);

/// True for `developer` and `local`: packages the user made or copied in by hand.
bool isDeveloper(ExtensionSource source);

json::Json toJson(ExtensionSource source);
/// Exactly a raw value, else core::Error.
ExtensionSource extensionSourceFromJson(const json::Json& value);

}  // namespace core
