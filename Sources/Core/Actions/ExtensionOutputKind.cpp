/*
 * Maps each output kind to its raw name and back.
 */
#include "Core/Actions/ExtensionOutputKind.hpp"

namespace core {

std::string_view toRaw(ExtensionOutputKind kind) {
    switch (kind) {
        case ExtensionOutputKind::text:
            return "text";
        case ExtensionOutputKind::file:
            return "file";
        case ExtensionOutputKind::none:
            return "none";
        case ExtensionOutputKind::dynamic:
            return "dynamic";
    }
    // A value outside the enum falls back to "none". `fromRaw` has no such fallback: an unknown
    // name gives an empty optional.
    return "none";
}

template <>
std::optional<ExtensionOutputKind> fromRaw<ExtensionOutputKind>(std::string_view raw) {
    return findRaw(kAllExtensionOutputKinds, raw);
}

}  // namespace core
