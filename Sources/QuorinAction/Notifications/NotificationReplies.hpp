#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace app {

/// Answers the user's replies to the application's notices. A click on an update notice
/// (user info "type" = "app_update") asks the updater to check, on a later turn of the main
/// queue; every other reply is taken and ignored. Callable from any thread; callbacks handed
/// out hold the object weakly.
class NotificationReplies final {
public:
    static constexpr const char* updateNoticeType = "app_update";

    explicit NotificationReplies(std::function<void()> checkForUpdates) : checkForUpdates_(std::move(checkForUpdates)) {}
    NotificationReplies(const NotificationReplies&) = delete;
    NotificationReplies& operator=(const NotificationReplies&) = delete;

    void didReceive(const std::map<std::string, std::string>& userInfo);

private:
    std::function<void()> checkForUpdates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
