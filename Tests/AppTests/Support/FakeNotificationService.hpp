#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

/// A stand-in for org.freedesktop.Notifications that records what it is asked to show. Notice
/// ids are 41, 42, ... in order.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Notice {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    std::vector<Notice> notices();

  public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int);

  private:
    std::mutex mutex_;
    std::vector<Notice> received_;
};

/// Serves a `FakeNotifications` on the bus at `busAddress`, from a connection and a thread of
/// its own, as a real notification daemon serves from its process. Until `start` nothing owns
/// the name.
class FakeNotificationService {
  public:
    explicit FakeNotificationService(std::string busAddress) : busAddress_(std::move(busAddress)) {}
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    /// Takes the service name; false when the bus refused.
    bool start();
    FakeNotifications& notifications() { return fake_; }
    /// Sends the signal the daemon sends when the user clicks action `action` of notice `id`.
    void invokeAction(uint id, const QString& action);

  private:
    std::string busAddress_;
    QThread thread_;
    FakeNotifications fake_;
    bool started_ = false;
};

}  // namespace testsupport
