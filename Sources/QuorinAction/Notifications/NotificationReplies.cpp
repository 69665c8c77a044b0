#include "QuorinAction/Notifications/NotificationReplies.hpp"

#include "Core/System/MainQueue.hpp"

namespace app {

void NotificationReplies::didReceive(const std::map<std::string, std::string>& userInfo) {
    const auto type = userInfo.find("type");
    if (type == userInfo.end() || type->second != updateNoticeType) return;
    // The reply is complete before the check starts.
    core::MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock() && checkForUpdates_) checkForUpdates_();
    });
}

}  // namespace app
