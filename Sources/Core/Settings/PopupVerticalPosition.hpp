#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Whether the bar shows above or below the selection; `automatic` (raw "auto") lets the popup choose.
enum class PopupVerticalPosition { automatic, above, below };
inline constexpr std::array<PopupVerticalPosition, 3> kAllPopupVerticalPositions = {
    PopupVerticalPosition::automatic, PopupVerticalPosition::above, PopupVerticalPosition::below};
std::string_view toRaw(PopupVerticalPosition value);
template <>
std::optional<PopupVerticalPosition> fromRaw<PopupVerticalPosition>(std::string_view raw);

/// Encoded as its raw value.
json::Json toJson(PopupVerticalPosition value);
/// Throws core::Error for anything but one of the raw values.
PopupVerticalPosition popupVerticalPositionFromJson(const json::Json& value);

}  // namespace core
