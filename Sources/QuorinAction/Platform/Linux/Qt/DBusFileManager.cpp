/*
 * Asks the desktop over D-Bus to reveal one file, without waiting for the answer. The request is
 * queued to the application object's thread, sent from there as an asynchronous call, and its
 * outcome handed to the callback as true or false. With no application object the callback gets
 * false at once, on the caller's own thread.
 */
#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include "Core/Log.hpp"

namespace app {

void DBusFileManager::showItem(const core::URL& fileURL, std::function<void(bool shown)> finished) {
    auto* application = QCoreApplication::instance();
    if (!application) {
        if (finished) finished(false);
        return;
    }
    const auto uri = QString::fromStdString(fileURL.string());
    // Copied out here, like the URI, so the queued lambda never touches this object, which may be
    // gone by the time it runs.
    const int timeout = static_cast<int>(timeout_.count());
    // QtDBus replies reach the thread that made the call's watcher: the main thread's loop.
    QMetaObject::invokeMethod(
        application,
        [uri, timeout, finished = std::move(finished)] {
            auto bus = QDBusConnection::sessionBus();
            if (!bus.isConnected()) {
                core::Log::coordinator().notice("No session bus to ask the file manager");
                if (finished) finished(false);
                return;
            }
            auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                          "org.freedesktop.FileManager1", "ShowItems");
            message << QStringList{uri} << QString();
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout));
            // The watcher has no parent and must free itself; deleteLater rather than delete,
            // because this runs inside its own signal.
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, finished] {
                watcher->deleteLater();
                if (!watcher->isError()) {
                    if (finished) finished(true);
                    return;
                }
                core::Log::coordinator().notice("The file manager did not show the item: {}",
                                                core::pub(watcher->error().name().toStdString()));
                if (finished) finished(false);
            });
        },
        Qt::QueuedConnection);
}

}  // namespace app
