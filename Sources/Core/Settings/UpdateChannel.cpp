/*
 * Converts the update channel to and from its raw text and JSON. A new channel needs a case in
 * `toRaw` and an entry in `kAllUpdateChannels`, which parsing searches.
 */
#include "Core/Settings/UpdateChannel.hpp"

namespace core {

std::string_view toRaw(UpdateChannel value) {
    switch (value) {
        case UpdateChannel::stable:
            return "stable";
        case UpdateChannel::beta:
            return "beta";
    }
    // Reached only by a value that is no enumerator.
    return "stable";
}

template <>
std::optional<UpdateChannel> fromRaw<UpdateChannel>(std::string_view raw) {
    return findRaw(kAllUpdateChannels, raw);
}

json::Json toJson(UpdateChannel value) { return json::Json(std::string(toRaw(value))); }

UpdateChannel updateChannelFromJson(const json::Json& value) {
    return json::asRawEnum<UpdateChannel>(value, "UpdateChannel");
}

}  // namespace core
