#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "QuorinAction/Updates/Updater.hpp"

namespace app {

/// User notices through the desktop's notification service (org.freedesktop.Notifications on
/// the session bus). The desktop asks no permission of its own, so notices count as allowed;
/// a missing service is a failure of `add`. Main thread, but for `add`, which any thread may
/// call (it blocks for the service's answer, at most 5 s).
class DBusUserNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT

  public:
    using ActivationHandler = std::function<void(const std::map<std::string, std::string>& userInfo)>;

    explicit DBusUserNotificationCenter(QObject* parent = nullptr);

    Authorization authorizationStatus() override { return Authorization::authorized; }
    bool requestAuthorization() override { return true; }
    /// Shows the notice (the body as the service's markup); throws core::Error when the
    /// service is missing or refuses it.
    void add(const UserNotificationRequest& request) override;

    /// Called with the notice's user info when the user clicks it.
    void setActivationHandler(ActivationHandler handler) { handler_ = std::move(handler); }

  private slots:
    void actionInvoked(uint identifier, const QString& action);
    void notificationClosed(uint identifier, uint reason);

  private:
    ActivationHandler handler_;
    std::mutex shownMutex_;
    std::map<uint, std::map<std::string, std::string>> shown_;
};

}  // namespace app
