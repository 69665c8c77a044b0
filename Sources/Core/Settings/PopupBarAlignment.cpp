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
    return "left";
}

template <>
std::optional<PopupBarAlignment> fromRaw<PopupBarAlignment>(std::string_view raw) {
    for (auto value : kAllPopupBarAlignments) {
        if (toRaw(value) == raw) return value;
    }
    return std::nullopt;
}

json::Json toJson(PopupBarAlignment value) { return json::Json(std::string(toRaw(value))); }

PopupBarAlignment popupBarAlignmentFromJson(const json::Json& value) {
    const auto raw = json::asString(value, "PopupBarAlignment");
    if (auto parsed = fromRaw<PopupBarAlignment>(raw)) return *parsed;
    throw json::typeMismatch("PopupBarAlignment", "one of its raw values");
}

}  // namespace core
