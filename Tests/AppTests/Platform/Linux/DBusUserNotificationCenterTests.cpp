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

#include "Core/System/Error.hpp"
#include "QuorinAction/Platform/Linux/DBusUserNotificationCenter.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/FakeNotificationService.hpp"
#include "AppTests/Support/QtApplication.hpp"

namespace {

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
    EXPECT_EQ(clicked[0].at("type"), "app_update");
}

}  // namespace

