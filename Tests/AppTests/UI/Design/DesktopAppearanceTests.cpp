// The desktop appearance against a fake XDG portal on a private session bus, and the glass
// against a real compositing manager coming and going under Xvfb.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <map>
#include <thread>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/GlassSurface.hpp"
#include "QuorinAction/UI/Design/VisualEffectView.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/QtApplication.hpp"

namespace app::test {

/// The portal's Settings interface with values the test sets; SettingChanged goes out on the
/// bus as the real portal sends it.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Keyed by group and key joined with a slash, the form ReadOne looks up. Changing an entry
    // here announces nothing; a test that wants listeners to hear of a change has to call
    // sendChange as well.
    std::map<QString, QVariant> values;

public slots:
    // Called over the bus, as ExportAllSlots exposes it. The interface name in Q_CLASSINFO has to
    // match the one the client asks for, since the call is routed by it.
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        const auto found = values.find(group + QLatin1Char('/') + key);
        if (found == values.end()) {
            // Sending the error turns off the automatic reply, so the empty value returned next
            // never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(found->second);
    }

};

/// Sends SettingChanged from the portal's connection, as the portal announces a change.
void sendChange(QDBusConnection& portalBus, const QString& group, const QString& key, const QVariant& value) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    // The value is wrapped so that it travels as a D-Bus variant and the signature is ssv. A bare
    // uint or bool would go out as its own type.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    portalBus.send(signal);
}

}  // namespace app::test

namespace {

using namespace app;
using testsupport::DesktopSession;

// Tests the condition before the clock, so one that already holds succeeds at once. Gives false
// after the time limit. D-Bus replies and signals reach their objects through the Qt event loop,
// so waiting without pumping would never see them.
bool pumpAppearanceUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (core::MainQueue::installed()) {
            // Work posted to a manual queue runs only when somebody drains it; other queue kinds
            // are left alone.
            if (auto* manual = dynamic_cast<core::ManualMainQueue*>(core::MainQueue::installed().get())) manual->drain();
        }
        // processEvents returns at once when nothing is pending, so the pause keeps this loop from
        // spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Renders off screen, so the widget need not be shown. The image starts with undefined pixels and
// must be cleared first. Building a QColor from the pixel drops its alpha, so this tells the
// colour but not how translucent it is.
QColor centreColour(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return QColor(image.pixel(widget.width() / 2, widget.height() / 2));
}

class PortalTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        ASSERT_TRUE(session.ready()) << session.error();
    }
    // Qt keeps connections by name for the whole process. Left open, "client" would be handed to
    // the next test still tied to this session's bus. The names are dropped here, while the
    // session member is alive.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    // Different names give separate connections, so the portal and the client talk across the bus
    // although both live in this process.
    QDBusConnection connect(const QString& name) {
        auto connection = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), name);
        EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        return connection;
    }

    DesktopSession session{{.windowManager = false}};
};

TEST_F(PortalTest, ColorSchemeFromThePortalPaintsAndRepaints) {
    app::test::FakePortalSettings portal;
    // The scheme is an unsigned integer on the bus: 1 is expected to read as dark, and 2, sent
    // later, as light.
    portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = QVariant::fromValue(1u);
    auto service = connect(QStringLiteral("portal"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
    // The object is registered before the name is taken, so whoever finds the name also finds the
    // object.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    DesktopAppearance appearance(connect(QStringLiteral("client")));
    VisualEffectView view(appearance);
    view.resize(40, 40);
    // The fake's slot runs on this same thread, so the answer can arrive only while events are
    // pumped.
    ASSERT_TRUE(pumpAppearanceUntil([&] { return appearance.hasPortalScheme(); }));
    EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::dark);
    EXPECT_LT(centreColour(view).lightness(), 80);

    // Connected after the first scheme has arrived, so only what the signal below causes is
    // counted.
    int changes = 0;
    QObject::connect(&appearance, &DesktopAppearance::changed, [&] { ++changes; });
    app::test::sendChange(service, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                          QVariant::fromValue(2u));
    ASSERT_TRUE(pumpAppearanceUntil([&] { return appearance.effectiveScheme() == ColorScheme::light; }));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(centreColour(view).lightness(), 200);

    // A change in another group is not this setting; GNOME's animations switch is heard.
    app::test::sendChange(service, QStringLiteral("org.example"), QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    // Signals from one connection arrive in the order sent. Once this one has taken effect, the
    // org.example change before it has been delivered too, and the scheme check at the end shows
    // that it was ignored.
    app::test::sendChange(service, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                          QVariant(false));
    ASSERT_TRUE(pumpAppearanceUntil([&] { return appearance.reduceMotion(); }))
        << "GNOME's animations switch is heard";
    EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::light);
}

TEST_F(PortalTest, WithoutAPortalThePaletteDecides) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    // The palette belongs to the whole application, so it is kept and put back for the tests that
    // follow.
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(dark);
    DesktopAppearance appearance(connect(QStringLiteral("client")));
    // Restored before any check, so the dark scheme and the accent below must come from what the
    // appearance took while being constructed.
    QGuiApplication::setPalette(before);

    // Give the unanswered calls time to come back as errors.
    pumpAppearanceUntil([] { return false; }, 300);
    EXPECT_FALSE(appearance.hasPortalScheme());
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::dark);
    EXPECT_EQ(appearance.controlAccent(), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(appearance.reduceMotion());
}

TEST(CompositorGlass, TranslucentWhileACompositorRunsOpaqueAfterItStops) {
    testsupport::qtApplication();
    core::ScopedMainQueue mainQueue;
    DesktopSession session{{.windowManager = false, .compositor = false}};
    ASSERT_TRUE(session.ready()) << session.error();
    X11WindowLayer layer;
    ASSERT_TRUE(layer.isAvailable());

    // No connection of this name was ever opened, so the object is a disconnected one and no
    // portal can affect the result.
    DesktopAppearance appearance(QDBusConnection(QStringLiteral("velloq-no-bus")));
    appearance.followCompositor(layer.compositorPresent());
    appearance.apply(QuorinAppearance::dark);
    GlassSurface glass(appearance, 16);
    glass.resize(80, 60);
    // Clearing to transparent lets the glass's own alpha show: 255 means fully opaque. The pixel
    // at 40, 30 is the centre of the 80 by 60 surface.
    auto alpha = [&] {
        QImage image(glass.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        glass.render(&image);
        return qAlpha(image.pixel(40, 30));
    };
    EXPECT_TRUE(appearance.reduceTransparency());
    EXPECT_EQ(alpha(), 255);

    // Started only after the opaque state has been checked, so the change to translucent has to
    // come from noticing a manager that appears later.
    const pid_t compositor = session.spawn({"xcompmgr"});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(pumpAppearanceUntil([&] { return !appearance.reduceTransparency(); }));
    EXPECT_LT(alpha(), 255);

    session.stop(compositor);
    ASSERT_TRUE(pumpAppearanceUntil([&] { return appearance.reduceTransparency(); }));
    EXPECT_EQ(alpha(), 255);
}

}  // namespace

#include "DesktopAppearanceTests.moc"
