/*
 * Packs the setting names, in the order given, into one string-list argument and emits them as a
 * signal on the session bus.
 */
#include "QuorinAction/Platform/Linux/Qt/DBusSettingsBroadcast.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace app {

bool DBusSettingsBroadcast::post(const std::vector<std::string>& names) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QStringList keys;
    for (const auto& name : names) keys << QString::fromStdString(name);
    auto message = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                              QString::fromLatin1(signal));
    message << keys;
    // True means the message was queued for sending, not that some program received it.
    return bus.send(message);
}

}  // namespace app
