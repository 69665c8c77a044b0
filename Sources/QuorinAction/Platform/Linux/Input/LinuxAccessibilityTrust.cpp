/*
 * Decides whether global input and accessibility can be used in this session. Three checks run in
 * a fixed order: the session type, the X extensions, then the IsEnabled property on the
 * accessibility bus; the first that fails supplies the texts of the status. The same D-Bus
 * property is read for a query, written for a request and watched for changes. A change is
 * reported without its value, so a listener has to query again.
 */
#include "QuorinAction/Platform/Linux/Input/LinuxAccessibilityTrust.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

#include "Core/System/Localization.hpp"

namespace app {

namespace {
// Upper limit for one blocking bus call. query() and request() make at most one each, so either
// can hold up its caller for about half a second.
constexpr int busTimeoutMilliseconds = 500;
// The Get and Set calls below spell out these same names as literals, so a change has to be made
// in both places.
const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

/// Hears the accessibility bus's reports for one watch, on the main thread.
class BusChangeReceiver final : public QObject {
    Q_OBJECT
public:
    // A QObject because the string-based D-Bus connect needs a receiver with moc-generated slots;
    // that is also why the .moc file is included at the end.
    explicit BusChangeReceiver(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

public Q_SLOTS:
    // The parameter types must match the SLOT text in both connect and disconnect, which Qt
    // compares at run time, not when compiling.
    void propertiesChanged(const QString& interface, const QVariantMap&, const QStringList&) {
        // Changes of other interfaces on the same path are dropped; any property of
        // org.a11y.Status passes, not just IsEnabled.
        if (interface == QLatin1String("org.a11y.Status")) onChange_();
    }
    void ownerChanged() { onChange_(); }

private:
    std::function<void()> onChange_;
};

// Gives the missing names separated by spaces, empty when all are there: without XTEST and RECORD
// it returns "XTEST RECORD".
std::string findMissingExtensions() {
    Display* display = nullptr;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        display = x11->display();
    }
    // With no application object or a Qt platform other than X11 nothing can be asked, so all
    // three count as missing.
    if (!display) return "XTEST XFIXES RECORD";
    std::string missing;
    for (const char* name : {"XTEST", "XFIXES", "RECORD"}) {
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(display, name, &opcode, &event, &error)) {
            if (!missing.empty()) missing += " ";
            missing += name;
        }
    }
    return missing;
}
}  // namespace

// Either sign is enough. The variable comes first because under XWayland Qt itself can run on X11
// inside a Wayland session.
bool LinuxAccessibilityTrust::isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::string_view(type) == "wayland") return true;
    if (qGuiApp && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    return false;
}

std::optional<bool> LinuxAccessibilityTrust::isAccessibilityBusEnabled() {
    auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMilliseconds);
    // An error or a time-out also arrives as a message, of another type, and becomes "unknown"
    // rather than "off".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const auto value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    // toBool() would convert other types too, a string "no" becoming true, so only a real boolean
    // is accepted.
    if (value.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return value.toBool();
}

bool LinuxAccessibilityTrust::setAccessibilityBusEnabled(bool enabled) {
    auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    // Set expects a D-Bus variant as its third argument; without the QDBusVariant wrapper a bare
    // boolean would go out and the signature would not match.
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// An empty optional means that watching could not be set up; an empty subscription means that
// there is nothing to watch for.
std::optional<core::Subscription> LinuxAccessibilityTrust::watchChanges(std::function<void()> onChange) {
    if (isWaylandSession()) return core::Subscription();  // never granted there, whatever happens
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // Has no parent: the failure path below deletes it, and after that the subscription's function
    // does.
    auto* receiver = new BusChangeReceiver(std::move(onChange));
    if (!bus.connect(busService, busPath, propertiesInterface, QStringLiteral("PropertiesChanged"), receiver,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)))) {
        delete receiver;
        return std::nullopt;
    }
    // Being a child of the receiver, the watcher is deleted with it.
    auto* watcher = new QDBusServiceWatcher(busService, bus, QDBusServiceWatcher::WatchForOwnerChange, receiver);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, receiver, &BusChangeReceiver::ownerChanged);
    return core::Subscription([receiver] {
        QDBusConnection::sessionBus().disconnect(busService, busPath, propertiesInterface,
                                                 QStringLiteral("PropertiesChanged"), receiver,
                                                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        delete receiver;
    });
}

AccessibilityStatus LinuxAccessibilityTrust::query() {
    if (isWaylandSession()) {
        return {false, unsupportedSession,
                core::L("Velloq needs an X11 session: log out and choose an X11 (Xorg) session at the login screen")};
    }
    // An empty string is a result as well, so a server that has everything is not asked again by
    // this object.
    if (!missingExtensions_) missingExtensions_ = findMissingExtensions();
    if (!missingExtensions_->empty()) {
        return {false, core::L("the X server lacks the extensions ") + *missingExtensions_,
                core::L("Velloq needs an X11 server with XTEST, XFIXES and RECORD; Xorg and Xvfb offer them unless "
                        "they were switched off in the server's configuration")};
    }
    // No answer compares unequal to true, so an unreachable bus is reported as off.
    if (isAccessibilityBusEnabled() != true) {
        return {false, core::L("accessibility (AT-SPI) is off for this session"),
                core::L("Switch it on with \"gsettings set org.gnome.desktop.interface toolkit-accessibility true\" "
                        "or in the desktop's accessibility settings (the at-spi2-core package provides it); Velloq "
                        "starts watching within seconds, and applications opened before may need a restart")};
    }
    return {true, {}, {}};
}

// Success only means that the bus accepted the write; the X extensions are not looked at here, so
// query() can still refuse.
std::string LinuxAccessibilityTrust::request() {
    if (isWaylandSession()) {
        return AccessibilityStatus::unsupportedSessionExplanation();
    }
    if (!setAccessibilityBusEnabled(true)) {
        return core::L("Velloq could not switch on accessibility for this session: the accessibility bus "
                       "(at-spi2-core) did not answer.");
    }
    return core::L("Accessibility is now on for this session. Applications that were already running may need a "
                   "restart before Velloq can read their selections.");
}

}  // namespace app

#include "LinuxAccessibilityTrust.moc"
