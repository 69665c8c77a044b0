/*
 * Maps each recommended delivery to its raw name and back.
 */
#include "Core/Actions/ExtensionResultDelivery.hpp"

namespace core {

std::string_view toRaw(ExtensionResultDelivery delivery) {
    switch (delivery) {
        case ExtensionResultDelivery::preview:
            return "preview";
        case ExtensionResultDelivery::paste:
            return "paste";
        case ExtensionResultDelivery::copy:
            return "copy";
        // The one raw name that differs from its enumerator: it is hyphenated, so "pasteOrCopy" is
        // not read back.
        case ExtensionResultDelivery::pasteOrCopy:
            return "paste-or-copy";
        case ExtensionResultDelivery::open:
            return "open";
        case ExtensionResultDelivery::save:
            return "save";
    }
    // Only a value outside the enum gets here, and it is named as a preview.
    return "preview";
}

template <>
std::optional<ExtensionResultDelivery> fromRaw<ExtensionResultDelivery>(std::string_view raw) {
    return findRaw(kAllExtensionResultDeliveries, raw);
}

}  // namespace core
