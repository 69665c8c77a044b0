/*
 * Hands callers one hub, a function-local static built once.
 */
#include "QuorinAction/Notifications/NotificationHub.hpp"

namespace app {

NotificationHub& NotificationHub::shared() {
    static NotificationHub hub;
    return hub;
}

}  // namespace app
