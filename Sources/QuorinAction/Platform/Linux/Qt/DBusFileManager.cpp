#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include "Core/Log.hpp"

namespace app {

void DBusFileManager::showItem(const core::URL& fileURL, std::function<void()> failed) {
    auto* application = QCoreApplication::instance();
    if (!application) {
        if (failed) failed();
        return;
    }
    const auto uri = QString::fromStdString(fileURL.string());
    const int timeout = static_cast<int>(timeout_.count());
    // QtDBus replies reach the thread that made the call's watcher: the main thread's loop.
    QMetaObject::invokeMethod(
        application,
        [uri, timeout, failed = std::move(failed)] {
            auto bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) {
                core::Log::coordinator().notice("No session bus to ask the file manager");
                if (failed) failed();
                return;
            }
            auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                          "org.freedesktop.FileManager1", "ShowItems");
            message << QStringList{uri} << QString();
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, failed] {
                watcher->deleteLater();
                if (!watcher->isError()) return;
                core::Log::coordinator().notice("The file manager did not show the item: {}",
                                                core::pub(watcher->error().name().toStdString()));
                if (failed) failed();
            });
        },
        Qt::QueuedConnection);
}

}  // namespace app
