// Desktop notices against a stand-in notification service on a private session bus: the
// service runs on its own connection and thread, as a real one runs in its own process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusUserNotificationCenter.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/FakeNotificationService.hpp"
#include "AppTests/Support/QtApplication.hpp"

namespace {

// Checks that a desktop notice travels from a request to the bus and that a click on it comes back
// with the request's user info. Both tests first post with no service on the bus and expect a
// failure, then bring the service up and post the same content again. The first test calls the
// centre directly on the main thread, while the second reaches it through the action result
// handler on a worker.
TEST(DBusUserNotificationCenterTest, PostsToTheServiceAndReportsClicks) {
    testsupport::qtApplication();
    testsupport::DesktopSession session({.windowManager = false});
    ASSERT_TRUE(session.ready()) << session.error();
    app::DBusUserNotificationCenter center;
    const app::UserNotificationRequest request{"com.velloq.update.available.2.0", "Velloq Update Available",
                                               "Version 2.0 &lt;b&gt;", "VELLOQ_UPDATE_CATEGORY",
                                               {{"type", "app_update"}, {"version", "2.0"}}};
    EXPECT_THROW(center.add(request), core::Error);  // no service yet

    testsupport::FakeNotificationService service(session.busAddress());
    ASSERT_TRUE(service.start());
    auto& fake = service.notifications();

    std::vector<std::map<std::string, std::string>> clicked;
    center.setActivationHandler([&](const auto& userInfo) { clicked.push_back(userInfo); });
    center.add(request);
    const auto notices = fake.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].appName, "Velloq");
    EXPECT_EQ(notices[0].summary, "Velloq Update Available");
    // The body arrives exactly as given, so the centre adds no escaping of its own. That is the
    // work of the handler in front of it, as the next test shows.
    EXPECT_EQ(notices[0].body, "Version 2.0 &lt;b&gt;");
    EXPECT_EQ(notices[0].actions, (QStringList{"default", "Open"}));
    EXPECT_EQ(notices[0].hints.value("desktop-entry").toString(), "velloq");

    // The click is sent again until the centre has learnt who owns the service name: it only
    // listens to that owner.
    const bool delivered = testsupport::DesktopSession::waitFor([&] {
        service.invokeAction(41, "default");
        QCoreApplication::processEvents();
        return !clicked.empty();
    });
    ASSERT_TRUE(delivered);
    // The repeated clicks may be delivered more than once, so the first entry is checked and not
    // the count.
    EXPECT_EQ(clicked[0].at("type"), "app_update");
}


TEST(DBusUserNotificationCenterTest, ANotifyResultIsPostedFromAWorkerWithItsBodyEscaped) {
    testsupport::qtApplication();
    testsupport::DesktopSession session({.windowManager = false});
    ASSERT_TRUE(session.ready()) << session.error();
    app::DBusUserNotificationCenter center;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::DefaultActionResultHandler handler(app::DefaultActionResultHandler::Ports{
        .settings = settings,
        .clipboard = nullptr,
        .keyPoster = nullptr,
        .replace = {},
        .activate = {},
        .frontmost = {},
        .urlOpener = nullptr,
        .launchApplication = {},
        .postNotification = [&center](const app::UserNotificationRequest& request) { center.add(request); },
        .dictionaryLookup = {},
        .pngData = {},
        .clock = nullptr,
        .temporaryDirectory = {},
    });
    // The handler runs on a worker, never on the main thread, which here is busy waiting.
    const auto notifyFromWorker = [&](const core::ActionResult& result) {
        // An exception that leaves a std::thread function ends the process, so the error is caught
        // inside the worker and handed back as text; nullopt means the result was handled.
        std::optional<std::string> error;
        std::thread worker([&] {
            try {
                handler.handle(result, std::nullopt);
            } catch (const core::Error& thrown) {
                error = thrown.description();
            }
        });
        // Joining blocks the main thread, so posting has to finish without help from the main
        // event loop. It also makes the worker's write to error visible before it is returned.
        worker.join();
        return error;
    };
    const core::ActionResult notice = core::result::Notify{"Word count", "12 words <b>&</b> \"3\" lines"};
    EXPECT_TRUE(notifyFromWorker(notice)) << "no notification service: the result fails";

    QThread thread;
    thread.start();
    testsupport::FakeNotifications fake;
    // The slots run on this second thread, which can answer while the main thread is blocked in
    // join.
    fake.moveToThread(&thread);
    // Declared after the thread and the fake, so it is destroyed before them, also when an
    // assertion returns early: the connection is dropped and the thread stopped first. A QThread
    // destroyed while still running aborts the program.
    struct StopThread {
        QThread& thread;
        ~StopThread() {
            QDBusConnection::disconnectFromBus("fake-notifications");
            thread.quit();
            thread.wait();
        }
    } stopThread{thread};
    auto serviceBus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), "fake-notifications");
    // The object is registered before the name, so a caller that finds the service can already
    // reach it.
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    EXPECT_EQ(notifyFromWorker(notice), std::nullopt);
    const auto notices = fake.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].summary, "Word count");
    // The ampersand of the text is escaped once, and those that begin &lt; and &quot; are not
    // escaped again.
    EXPECT_EQ(notices[0].body, "12 words &lt;b&gt;&amp;&lt;/b&gt; &quot;3&quot; lines");
}

}  // namespace

