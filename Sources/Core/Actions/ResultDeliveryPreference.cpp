/*
 * Converts a delivery preference to its raw name and back; a new enumerator needs a case in toRaw
 * and an entry in kAllResultDeliveryPreferences, which the way back searches.
 */
#include "Core/Actions/ResultDeliveryPreference.hpp"

namespace core {

std::string_view toRaw(ResultDeliveryPreference preference) {
    switch (preference) {
        case ResultDeliveryPreference::preview:
            return "preview";
        case ResultDeliveryPreference::paste:
            return "paste";
        case ResultDeliveryPreference::copy:
            return "copy";
    }
    return "preview";
}

template <>
std::optional<ResultDeliveryPreference> fromRaw<ResultDeliveryPreference>(std::string_view raw) {
    return findRaw(kAllResultDeliveryPreferences, raw);
}

}  // namespace core
