#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Where the bar sits horizontally relative to the selection.
enum class PopupBarAlignment { left, center, right };
inline constexpr std::array<PopupBarAlignment, 3> kAllPopupBarAlignments = {
    PopupBarAlignment::left, PopupBarAlignment::center, PopupBarAlignment::right};
std::string_view toRaw(PopupBarAlignment value);
template <>
std::optional<PopupBarAlignment> fromRaw<PopupBarAlignment>(std::string_view raw);

/// Encoded as its raw value.
json::Json toJson(PopupBarAlignment value);
/// Throws core::Error for anything but one of the raw values.
PopupBarAlignment popupBarAlignmentFromJson(const json::Json& value);

}  // namespace core
