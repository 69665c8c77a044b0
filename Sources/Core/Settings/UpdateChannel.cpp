#include "Core/Settings/UpdateChannel.hpp"

namespace core {

std::string_view toRaw(UpdateChannel value) {
    switch (value) {
        case UpdateChannel::stable:
            return "stable";
        case UpdateChannel::beta:
            return "beta";
    }
    return "stable";
}

template <>
std::optional<UpdateChannel> fromRaw<UpdateChannel>(std::string_view raw) {
    for (auto value : kAllUpdateChannels) {
        if (toRaw(value) == raw) return value;
    }
    return std::nullopt;
}

json::Json toJson(UpdateChannel value) { return json::Json(std::string(toRaw(value))); }

UpdateChannel updateChannelFromJson(const json::Json& value) {
    const auto raw = json::asString(value, "UpdateChannel");
    if (auto parsed = fromRaw<UpdateChannel>(raw)) return *parsed;
    throw json::typeMismatch("UpdateChannel", "one of its raw values");
}

}  // namespace core
