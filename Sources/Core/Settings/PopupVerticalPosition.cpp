/*
 * Converts the bar's vertical placement to and from raw text, with JSON built on the same text.
 */
#include "Core/Settings/PopupVerticalPosition.hpp"

namespace core {

std::string_view toRaw(PopupVerticalPosition value) {
    switch (value) {
        case PopupVerticalPosition::automatic:
            // The raw text differs from the enumerator's name, so "automatic" is not a raw value.
            return "auto";
        case PopupVerticalPosition::above:
            return "above";
        case PopupVerticalPosition::below:
            return "below";
    }
    // Only a value that matches no enumerator gets here, and it is written like the automatic one.
    return "auto";
}

template <>
std::optional<PopupVerticalPosition> fromRaw<PopupVerticalPosition>(std::string_view raw) {
    return findRaw(kAllPopupVerticalPositions, raw);
}

json::Json toJson(PopupVerticalPosition value) { return json::Json(std::string(toRaw(value))); }

PopupVerticalPosition popupVerticalPositionFromJson(const json::Json& value) {
    return json::asRawEnum<PopupVerticalPosition>(value, "PopupVerticalPosition");
}

}  // namespace core
