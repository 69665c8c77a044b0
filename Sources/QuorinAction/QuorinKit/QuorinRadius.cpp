/*
 * Rounds any length to one of the kit's fixed corner radii.
 */
#include "QuorinAction/QuorinKit/QuorinRadius.hpp"

#include <cmath>

namespace app {

double QuorinRadius::snapped(double value) {
    double kept = all.front();
    for (const double radius : all) {
        // The strict comparison settles ties: 8 is 2 away from both 6 and 10 and stays 6, because
        // `all` is in ascending order.
        if (std::abs(radius - value) < std::abs(kept - value)) kept = radius;
    }
    return kept;
}

}  // namespace app
