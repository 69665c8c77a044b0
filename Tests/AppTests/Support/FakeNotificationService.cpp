/*
 * Records desktop notification requests sent over D-Bus so that a test can read them, and plays
 * back the click signal of a notification daemon. `start` puts the recorder on its own thread and
 * exports it on a named connection. `Notify` then fills the list there while the test copies it
 * through `notices`, so one mutex guards both.
 */
#include "AppTests/Support/FakeNotificationService.hpp"

#include <QDBusMessage>

namespace testsupport {

namespace {
constexpr const char* kConnectionName = "fake-notifications";
}

std::vector<FakeNotifications::Notice> FakeNotifications::notices() {
    std::lock_guard lock(mutex_);
    return received_;
}

uint FakeNotifications::Notify(const QString& appName, uint, const QString&, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    std::lock_guard lock(mutex_);
    received_.push_back({appName, summary, body, actions, hints});
    return static_cast<uint>(received_.size()) + 40;
}

FakeNotificationService::~FakeNotificationService() {
    if (!started_) return;
    QDBusConnection::disconnectFromBus(kConnectionName);
    thread_.quit();
    thread_.wait();
}

bool FakeNotificationService::start() {
    // Set before anything can fail, so the destructor also drops the connection and ends the
    // thread after a refused `start`.
    started_ = true;
    thread_.start();
    fake_.moveToThread(&thread_);
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), kConnectionName);
    return bus.registerObject("/org/freedesktop/Notifications", &fake_, QDBusConnection::ExportAllSlots) &&
           bus.registerService("org.freedesktop.Notifications");
}

void FakeNotificationService::invokeAction(uint id, const QString& action) {
    auto signal =
        QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    // The argument order, id then action key, is the one `ActionInvoked` listeners expect.
    signal << id << action;
    QDBusConnection(kConnectionName).send(signal);
}

}  // namespace testsupport
