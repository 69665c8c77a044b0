#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// How the author of an action recommends delivering its result.
enum class ExtensionResultDelivery { preview, paste, copy, pasteOrCopy, open, save };

inline constexpr std::array<ExtensionResultDelivery, 6> kAllExtensionResultDeliveries = {
    ExtensionResultDelivery::preview,     ExtensionResultDelivery::paste, ExtensionResultDelivery::copy,
    ExtensionResultDelivery::pasteOrCopy, ExtensionResultDelivery::open,  ExtensionResultDelivery::save};

/// "preview", "paste", "copy", "paste-or-copy", "open", "save".
std::string_view toRaw(ExtensionResultDelivery delivery);
template <>
std::optional<ExtensionResultDelivery> fromRaw<ExtensionResultDelivery>(std::string_view raw);

}  // namespace core
