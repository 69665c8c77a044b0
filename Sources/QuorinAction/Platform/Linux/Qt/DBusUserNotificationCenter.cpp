/*
 * Sends notices to the desktop's notification service and routes clicks on them back to the
 * activation handler. `add` files the notice's user info under the id the service returns; a later
 * click looks that id up, and the closing signal drops it. `add` may run on another thread than
 * the two slots, so a mutex guards the map they share.
 */
#include "QuorinAction/Platform/Linux/Qt/DBusUserNotificationCenter.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include "Core/System/Error.hpp"

namespace app {

namespace {

constexpr const char* kNotifyService = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr const char* kNotifyInterface = "org.freedesktop.Notifications";

}  // namespace

DBusUserNotificationCenter::DBusUserNotificationCenter(QObject* parent) : QObject(parent) {
    auto bus = QDBusConnection::sessionBus();
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, "ActionInvoked", this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, "NotificationClosed", this,
                SLOT(notificationClosed(uint, uint)));
}

void DBusUserNotificationCenter::add(const UserNotificationRequest& request) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw core::Error("Velloq.Notifications", 1, "No session bus.");
    QVariantMap hints;
    hints.insert("desktop-entry", QString("velloq"));
    hints.insert("category", QString::fromStdString(request.categoryIdentifier));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface, "Notify");
    // The arguments follow Notify's fixed order: application name, id to replace (0 makes a new
    // notice), icon, title, body, actions as key and label pairs, hints, and expiry, where -1
    // leaves the time to the service.
    call << QString("Velloq") << uint(0) << QString("velloq") << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << QStringList{"default", "Open"} << hints << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        throw core::Error("Velloq.Notifications", 2, reply.error().message().toStdString());
    }
    const std::scoped_lock lock(shownMutex_);
    shown_[reply.value()] = request.userInfo;
}

void DBusUserNotificationCenter::actionInvoked(uint identifier, const QString& action) {
    std::map<std::string, std::string> userInfo;
    {
        const std::scoped_lock lock(shownMutex_);
        const auto found = shown_.find(identifier);
        if (found == shown_.end() || action != "default") return;
        userInfo = found->second;
    }
    // Called on a copy and after the lock is released, so a handler that calls `add` does not
    // deadlock on the mutex.
    if (handler_) handler_(userInfo);
}

void DBusUserNotificationCenter::notificationClosed(uint identifier, uint) {
    const std::scoped_lock lock(shownMutex_);
    shown_.erase(identifier);
}

}  // namespace app
