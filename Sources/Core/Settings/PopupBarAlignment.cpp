/*
 * Converts the bar's alignment to and from its raw text, which is also its JSON form.
 */
#include "Core/Settings/PopupBarAlignment.hpp"

namespace core {

std::string_view toRaw(PopupBarAlignment value) {
    switch (value) {
        case PopupBarAlignment::left:
            return "left";
        case PopupBarAlignment::center:
            return "center";
        case PopupBarAlignment::right:
            return "right";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "left";
}

template <>
std::optional<PopupBarAlignment> fromRaw<PopupBarAlignment>(std::string_view raw) {
    // Searches the listed values, so a new enumerator needs an entry in that array as well as a
    // case in toRaw.
    return findRaw(kAllPopupBarAlignments, raw);
}

json::Json toJson(PopupBarAlignment value) { return json::Json(std::string(toRaw(value))); }

PopupBarAlignment popupBarAlignmentFromJson(const json::Json& value) {
    return json::asRawEnum<PopupBarAlignment>(value, "PopupBarAlignment");
}

}  // namespace core
