/*
 * Keeps the hub in a function-local static, whose initialization is thread-safe.
 */
#include "QuorinAction/NotificationHub.hpp"

namespace app {

NotificationHub& NotificationHub::shared() {
    static NotificationHub hub;
    return hub;
}

}  // namespace app
