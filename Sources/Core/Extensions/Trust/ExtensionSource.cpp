/*
 * Converts an installed package's origin to and from its stored text, so that the trust gate and
 * JSON code share one spelling; reading goes through the kAllExtensionSources table, writing
 * through the switch in toRaw.
 */
#include "Core/Extensions/Trust/ExtensionSource.hpp"

namespace core {

std::string_view toRaw(ExtensionSource source) {
    switch (source) {
        case ExtensionSource::store:
            return "store";
        case ExtensionSource::package:
            return "package";
        case ExtensionSource::developer:
            return "developer";
        case ExtensionSource::local:
            return "local";
    }
    // Reached just for a value outside the enumerators, since each case returns.
    return "package";
}

template <>
std::optional<ExtensionSource> fromRaw<ExtensionSource>(std::string_view raw) {
    return findRaw(kAllExtensionSources, raw);
}

bool isDeveloper(ExtensionSource source) {
    return source == ExtensionSource::developer || source == ExtensionSource::local;
}

json::Json toJson(ExtensionSource source) { return std::string(toRaw(source)); }

ExtensionSource extensionSourceFromJson(const json::Json& value) {
    return json::asRawEnum<ExtensionSource>(value, "extension source");
}

}  // namespace core
