/*
 * Merges the desktop portal's settings, a forced scheme and the compositor state into one look and
 * announces it when it changes. Portal replies and SettingChanged signals both end in take(),
 * which stores one optional per setting; apply() and setCompositorPresent() store their own input.
 * All three then call update(), which compares the look with the last one sent, passes
 * reduce-motion on, sets the application palette once apply() has run, and emits changed(). The
 * getters compute from the stored values on each call, so clearing an optional brings its fallback
 * back at once.
 */
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyleFactory>

#include "Core/Log.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"

namespace app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
// A portal that does not answer within this never holds up anything: the palette decides.
constexpr int kCallTimeoutMs = 2000;

// Peels off as many variant layers as there are, so take() gets the same plain value from each
// source. A value that is not wrapped comes back unchanged.
QVariant unwrap(QVariant value) {
    // Read answers a variant inside a variant; ReadOne and SettingChanged one.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<unsigned> unsignedValue(const QVariant& value) {
    bool ok = false;
    const auto number = value.toUInt(&ok);
    // toUInt() also converts text and floating-point values, so a string "1" would pass as 1. The
    // type check makes such a wrongly typed setting count as absent.
    if (!ok || (value.userType() != QMetaType::UInt && value.userType() != QMetaType::Int &&
                value.userType() != QMetaType::UShort && value.userType() != QMetaType::UChar)) {
        return std::nullopt;
    }
    return number;
}

std::optional<QColor> accentValue(const QVariant& value) {
    // A D-Bus structure arrives still marshalled in a QDBusArgument. The signature is checked
    // before reading, because the extraction below relies on finding exactly three doubles.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
    double red = 0, green = 0, blue = 0;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    // Out of range means "no accent chosen".
    for (const double component : {red, green, blue}) {
        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // too. The bounds themselves pass: (1, 0, 0) is a valid red.
        if (!(component >= 0 && component <= 1)) return std::nullopt;
    }
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

// Lightness runs from 0 to 255: a window of #242424 has 36 and counts as dark, #F6F6F6 has 246 and
// counts as light.
ColorScheme schemeOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

// The palette is copied here because apply() later replaces the application's own. Read live, a
// forced dark palette would pass for the desktop's choice once the user went back to following it.
DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent), startPalette_(QGuiApplication::palette()) {
    update();
}

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent) : DesktopAppearance(parent) {
    followPortal(std::move(bus));
}

DesktopAppearance::~DesktopAppearance() = default;

DesktopAppearance& DesktopAppearance::shared() {
    // The application owns the object as its parent, so the reference is valid only while qApp
    // lives.
    static auto* appearance = new DesktopAppearance(qApp);
    return *appearance;
}

void DesktopAppearance::followPortal(QDBusConnection bus) {
    // The first bus given is kept, even a disconnected one, since it is stored before the
    // connection is tested.
    if (bus_) return;
    bus_ = std::move(bus);
    if (!bus_->isConnected()) return;
    // The slot is matched by its type names, which Qt knows only once the type is registered.
    qRegisterMetaType<QDBusVariant>("QDBusVariant");
    // Bound to the portal's name: a signal from any other sender is not delivered here.
    if (!bus_->connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        core::Log::shell().warning("Cannot follow the desktop portal's settings");
    }
    // Read after subscribing, so a change made in between still arrives as a signal. The reads
    // also go out when the subscription failed, which at least gives the values of this moment.
    // Replies may come in any order, as each touches only its own field.
    read(kAppearance, QStringLiteral("color-scheme"));
    read(kAppearance, QStringLiteral("accent-color"));
    read(kAppearance, QStringLiteral("reduced-motion"));
    read(kGnomeInterface, QStringLiteral("enable-animations"));
}

void DesktopAppearance::read(const QString& group, const QString& key) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadOne"));
    message << group << key;
    // Needs bus_ to be set. The watcher is a child of this object, and `this` is also the
    // connection's context, so a reply that comes after destruction runs nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            take(group, key, unwrap(reply.arguments().constFirst()));
        } else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            // Only a missing ReadOne is worth a second attempt. After any other error, a timeout
            // included, the stored value stays as it is and the getters keep using it or their
            // fallback.
            readLegacy(group, key);
        }
    });
}

// The last attempt for a setting: an error here is dropped and leaves the field untouched.
void DesktopAppearance::readLegacy(const QString& group, const QString& key) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    message << group << key;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            take(group, key, unwrap(reply.arguments().constFirst()));
        }
    });
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    take(group, key, unwrap(value.variant()));
}

// A recognised setting always overwrites its field, with nullopt when the value is unusable, so a
// bad value leads back to the fallback instead of keeping the previous one. Other settings return
// before update(), since the signal is not limited to the keys read at the start.
void DesktopAppearance::take(const QString& group, const QString& key, const QVariant& value) {
    if (group == kAppearance && key == QLatin1String("color-scheme")) {
        // Only 1 and 2 choose a scheme; a 3 clears it just as an unusable value does.
        const auto number = unsignedValue(value);
        // 0 is "no preference": the palette decides.
        portalScheme_ = !number || *number == 0 ? std::nullopt
                        : *number == 1          ? std::optional(ColorScheme::dark)
                        : *number == 2          ? std::optional(ColorScheme::light)
                                                : std::nullopt;
    } else if (group == kAppearance && key == QLatin1String("accent-color")) {
        portalAccent_ = accentValue(value);
    } else if (group == kAppearance && key == QLatin1String("reduced-motion")) {
        const auto number = unsignedValue(value);
        // A 0 is stored as false, not as unset, so that it still outranks GNOME's switch in
        // reduceMotion().
        portalReducedMotion_ = number ? std::optional(*number == 1) : std::nullopt;
    } else if (group == kGnomeInterface && key == QLatin1String("enable-animations")) {
        gnomeAnimations_ = value.userType() == QMetaType::Bool ? std::optional(value.toBool()) : std::nullopt;
    } else {
        return;
    }
    update();
}

ColorScheme DesktopAppearance::desktopScheme() const { return portalScheme_.value_or(schemeOf(startPalette_)); }

// The fallback comes from the start palette, not the current one, whose Highlight palette() fills
// from this very method.
QColor DesktopAppearance::controlAccent() const {
    return portalAccent_.value_or(startPalette_.color(QPalette::Active, QPalette::Highlight));
}

// The portal's own answer wins. Without it, enable-animations = false gives true here; with
// neither value known, motion is not reduced.
bool DesktopAppearance::reduceMotion() const {
    if (portalReducedMotion_) return *portalReducedMotion_;
    return gnomeAnimations_ && !*gnomeAnimations_;
}

QColor DesktopAppearance::resolve(const AdaptiveColor& color) const {
    return KitTokens::color(color.resolve(effectiveScheme()));
}

QColor DesktopAppearance::windowColor() const { return palette(effectiveScheme()).color(QPalette::Window); }

QColor DesktopAppearance::textColor() const { return palette(effectiveScheme()).color(QPalette::WindowText); }

QPalette DesktopAppearance::palette(ColorScheme scheme) const {
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(0x24, 0x24, 0x24) : QColor(0xF6, 0xF6, 0xF6);
    const QColor text = dark ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1C);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
    const QColor button = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xFC, 0xFC, 0xFC);
    // The constructor derives a full set of roles from these two colours; the calls below replace
    // those that must have exact values.
    QPalette result(button, window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        result.setColor(role, text);
    }
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF0, 0xF0, 0xF0));
    result.setColor(QPalette::ToolTipBase, button);
    result.setColor(QPalette::PlaceholderText, KitTokens::color(QuorinTheme::textSecondary));
    result.setColor(QPalette::Highlight, controlAccent());
    result.setColor(QPalette::HighlightedText, Qt::white);
    result.setColor(QPalette::Link, KitTokens::color(QuorinTheme::accent));
    // Must follow the loop above: setColor() without a group writes all groups and would overwrite
    // these Disabled entries. An alpha of 0.4 is about 102 of 255.
    QColor disabled = text;
    disabled.setAlphaF(0.4f);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        result.setColor(QPalette::Disabled, role, disabled);
    }
    return result;
}

void DesktopAppearance::apply(QuorinAppearance appearance) {
    forced_ = QuorinAppearances::forcedScheme(appearance);
    // The style is set once, on the first call. applied_ has to be true before update() runs
    // below, because update() leaves the application palette alone until then.
    if (!applied_) {
        applied_ = true;
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        }
    }
    seen_.reset();  // the palette is set again even when the scheme stays
    // With seen_ empty the comparison cannot match, so each apply() emits changed(), even for the
    // same appearance.
    update();
}

void DesktopAppearance::applyStored(const core::UserDefaults& defaults) {
    apply(QuorinAppearances::stored(defaults));
}

void DesktopAppearance::followCompositor(const core::Published<bool>& present) {
    compositor_ = present.subscribeWithCurrent([this](const bool& value) { setCompositorPresent(value); });
}

// The flag starts as false, so transparency counts as reduced until a true arrives here.
void DesktopAppearance::setCompositorPresent(bool present) {
    compositorPresent_ = present;
    update();
}

void DesktopAppearance::update() {
    // The accent is compared as 8-bit RGBA, so a difference too small to show in those bits is no
    // change.
    const Seen now{effectiveScheme(), controlAccent().rgba(), reduceMotion(), reduceTransparency()};
    if (seen_ == now) return;
    // The accent counts as well because the palette's Highlight is made from it. A change of
    // reduce-motion alone emits changed() but sets no palette.
    const bool schemeChanged = !seen_ || seen_->scheme != now.scheme || seen_->accent != now.accent;
    // Stored before anything is notified, so a nested update() with the same look returns early
    // instead of repeating the work. Motion and palette are set before changed(), so its listeners
    // find both up to date.
    seen_ = now;
    QuorinMotion::setReduceMotion(now.reduceMotion);
    if (applied_ && schemeChanged && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(palette(now.scheme));
    }
    emit changed();
}

}  // namespace app
