/*
 * Converts a package's trust state to and from the text kept in the trust records, the same text
 * the gate's decisions compare against; the table kAllExtensionTrustStates drives reading.
 */
#include "Core/Extensions/Trust/ExtensionTrustState.hpp"

namespace core {

std::string_view toRaw(ExtensionTrustState state) {
    switch (state) {
        case ExtensionTrustState::seen:
            return "seen";
        case ExtensionTrustState::trusted:
            return "trusted";
        case ExtensionTrustState::revoked:
            return "revoked";
    }
    // Unapproved is the fallback for a value outside the enumerators.
    return "seen";
}

template <>
std::optional<ExtensionTrustState> fromRaw<ExtensionTrustState>(std::string_view raw) {
    return findRaw(kAllExtensionTrustStates, raw);
}

json::Json toJson(ExtensionTrustState state) { return std::string(toRaw(state)); }

ExtensionTrustState extensionTrustStateFromJson(const json::Json& value) {
    return json::asRawEnum<ExtensionTrustState>(value, "trust state");
}

}  // namespace core
