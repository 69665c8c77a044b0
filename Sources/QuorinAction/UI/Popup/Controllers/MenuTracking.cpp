/*
 * Hands out one process-wide tracker, constructed on the first call.
 */
#include "QuorinAction/UI/Popup/Controllers/MenuTracking.hpp"

namespace app {

MenuTracking& MenuTracking::shared() {
    static MenuTracking tracking;
    return tracking;
}

}  // namespace app
