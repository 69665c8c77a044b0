// The tray follows logind's wake-up on the system bus: here a private bus, on which the test
// owns logind's name and sends its signal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <chrono>
#include <functional>
#include <memory>

#include "AppTests/Support/BareStatusBar.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::DesktopSession;

TEST(StatusBarWake, APauseThatRanOutWhileAsleepEndsWhenLogindSaysTheMachineWoke) {
    // The session's bus stands in for the system bus too.
    DesktopSession session{{.windowManager = false}};
    ASSERT_TRUE(session.ready()) << session.error();
    testsupport::qtApplication();
    core::ScopedMainQueue mainQueue;
    auto logind =
        QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    testsupport::BareStatusBar tray;
    auto& settings = tray.settings;
    const auto clock = std::make_shared<testsupport::ManualClock>();
    {
        const auto controller = tray.make(clock);
        auto& menu = controller->model();
        const auto pauseEnded = [&] {
            return menu.iconState().isActive && settings.get(core::SettingKeys::pauseUntilTimestamp()) == 0;
        };
        const auto pumpUntil = [&](const std::function<bool()>& condition,
                                   const std::function<void()>& each) {
            return DesktopSession::waitFor([&] {
                each();
                QCoreApplication::processEvents();
                mainQueue.queue().drain();
                return condition();
            });
        };

        // A sleep before the tray listens (its first turn of the event loop) is caught up then.
        menu.pauseFor(60);
        clock->jump(2h);  // no timer fires while the machine sleeps
        ASSERT_FALSE(pauseEnded());
        EXPECT_TRUE(pumpUntil(pauseEnded, [] {}));

        // Later ones end on the signal, sent until heard: the tray's subscription reaches the bus
        // in its own time.
        menu.pauseFor(60);
        clock->jump(2h);
        ASSERT_FALSE(pauseEnded());
        EXPECT_TRUE(pumpUntil(pauseEnded, [&] {
            auto wake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
            wake << false;
            logind.send(wake);
        }));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

}  // namespace
