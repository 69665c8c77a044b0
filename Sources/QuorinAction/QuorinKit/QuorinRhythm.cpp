/*
 * Turns a motion rhythm into its entrance and exit springs, and converts it to and from its raw
 * name. spring() holds the one table of response and damping; enter() uses both values, exit()
 * only the response.
 */
#include "QuorinAction/QuorinKit/QuorinRhythm.hpp"

namespace app {

QuorinRhythms::SpringValues QuorinRhythms::spring(QuorinRhythm rhythm) {
    switch (rhythm) {
        case QuorinRhythm::elastic: return {0.45, 0.7};
        case QuorinRhythm::decisive: return {0.28, 0.82};
        case QuorinRhythm::serene: return {0.45, 1.0};
        case QuorinRhythm::crisp: return {0.3, 1.0};
    }
    // Reached only by a value outside the enumerators, which is treated as crisp.
    return {0.3, 1.0};
}

Spring QuorinRhythms::enter(QuorinRhythm rhythm) {
    const auto values = spring(rhythm);
    return {values.response, values.damping, 0};
}

Spring QuorinRhythms::exit(QuorinRhythm rhythm) { return {spring(rhythm).response, 1.0, 0}; }

std::string_view toRaw(QuorinRhythm rhythm) {
    switch (rhythm) {
        case QuorinRhythm::elastic: return "elastic";
        case QuorinRhythm::decisive: return "decisive";
        case QuorinRhythm::serene: return "serene";
        case QuorinRhythm::crisp: return "crisp";
    }
    return "crisp";
}

}  // namespace app

namespace core {
// Searches kAllQuorinRhythms, so a new rhythm must be added to that array as well as to both
// switches.
template <>
std::optional<app::QuorinRhythm> fromRaw<app::QuorinRhythm>(std::string_view raw) {
    return findRaw(app::kAllQuorinRhythms, raw);
}
}  // namespace core
