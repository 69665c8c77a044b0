#include "Core/Settings/PopupVerticalPosition.hpp"

namespace core {

std::string_view toRaw(PopupVerticalPosition value) {
    switch (value) {
        case PopupVerticalPosition::automatic:
            return "auto";
        case PopupVerticalPosition::above:
            return "above";
        case PopupVerticalPosition::below:
            return "below";
    }
    return "auto";
}

template <>
std::optional<PopupVerticalPosition> fromRaw<PopupVerticalPosition>(std::string_view raw) {
    for (auto value : kAllPopupVerticalPositions) {
        if (toRaw(value) == raw) return value;
    }
    return std::nullopt;
}

json::Json toJson(PopupVerticalPosition value) { return json::Json(std::string(toRaw(value))); }

PopupVerticalPosition popupVerticalPositionFromJson(const json::Json& value) {
    const auto raw = json::asString(value, "PopupVerticalPosition");
    if (auto parsed = fromRaw<PopupVerticalPosition>(raw)) return *parsed;
    throw json::typeMismatch("PopupVerticalPosition", "one of its raw values");
}

}  // namespace core
