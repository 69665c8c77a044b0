/*
 * Keeps one process per session by owning a bus name, and passes later launches on to the owner.
 * `claim` exports this object, waits for the answer of `requestName` and withdraws the export if
 * the name was not obtained. `forward` is the other side: it calls `Open` or `Reopen` on the
 * owner, where both slots check the caller with `isSameUser` before a handler runs.
 */
#include "QuorinAction/Platform/Linux/Qt/SingleInstance.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

#include "Core/Log.hpp"

namespace app {

SingleInstance::SingleInstance(OpenHandler open, ReopenHandler reopen, QObject* parent)
    : QObject(parent), open_(std::move(open)), reopen_(std::move(reopen)) {}

bool SingleInstance::hasBus() { return QDBusConnection::sessionBus().isConnected(); }

std::future<bool> SingleInstance::requestName() {
    const auto request = [] {
        auto bus = QDBusConnection::sessionBus();
        // Does not queue for a taken name: the result is false while another process holds it.
        return bus.isConnected() && bus.registerService(service);
    };
    // Qt takes the first thread that touches any of its objects for its main thread; before the
    // application object exists, only this one may.
    if (!QCoreApplication::instance()) return std::async(std::launch::deferred, request);
    // The destructor of a future from `std::async` waits for its thread, so dropping this one
    // unread blocks until the bus has answered.
    return std::async(std::launch::async, request);
}

bool SingleInstance::claim(std::future<bool> nameRequest) {
    auto bus = QDBusConnection::sessionBus();
    const bool served = bus.isConnected() && bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    // `get` stands first so that a deferred request runs even when the export failed; it runs
    // here, on the calling thread.
    if (nameRequest.get() && served) return true;
    if (served) bus.unregisterObject(path);
    return false;
}

bool SingleInstance::forward(const std::vector<std::string>& links) {
    QDBusMessage call;
    if (links.empty()) {
        call = QDBusMessage::createMethodCall(service, path, interface, "Reopen");
    } else {
        QStringList list;
        for (const auto& link : links) list << QString::fromStdString(link);
        call = QDBusMessage::createMethodCall(service, path, interface, "Open");
        call << list;
    }
    // Blocks for up to 5000 ms. An error reply, such as a timeout or the refusal sent by
    // `isSameUser`, counts as not forwarded.
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SingleInstance::isSameUser() {
    if (!calledFromDBus()) return true;
    // The bus itself reports the sender's user id; when it cannot, the call is refused.
    const auto sender = connection().interface()->serviceUid(message().service());
    if (sender.isValid() && sender.value() == ::getuid()) return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the session's own user may call this"));
    core::Log::shell().warning("Refused a call from another user on the session bus");
    return false;
}

void SingleInstance::Open(const QStringList& links) {
    if (!isSameUser()) return;
    std::vector<std::string> list;
    for (const auto& link : links) list.push_back(link.toStdString());
    core::Log::shell().notice("Received {} link(s) from another launch", core::pub(list.size()));
    if (open_) open_(list);
}

void SingleInstance::Reopen() {
    if (!isSameUser()) return;
    core::Log::shell().notice("Reopen from another launch");
    if (reopen_) reopen_();
}

}  // namespace app
