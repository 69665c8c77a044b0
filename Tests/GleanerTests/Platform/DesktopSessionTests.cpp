// The private desktop every platform test runs in: it must really be private and really end.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "Support/DesktopSession.hpp"

namespace {

using testsupport::DesktopSession;

TEST(DesktopSession, StartsAPrivateDisplayBusAndAccessibilityAndEndsThem) {
    // Copied into a string because the session changes the variable, and the pointer from getenv
    // may not survive that.
    const std::string outerDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Declared outside the block, so the pid can still be checked after the session's destructor
    // has run.
    pid_t client = -1;
    {
        DesktopSession session({.accessibility = true});
        ASSERT_TRUE(session.ready()) << session.error();
        EXPECT_NE(session.display(), outerDisplay);
        EXPECT_EQ(std::getenv("DISPLAY"), session.display());
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), session.busAddress());

        std::string reply;
        EXPECT_EQ(session.run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                               "string:IsEnabled"},
                              &reply),
                  0);
        EXPECT_NE(reply.find("boolean true"), std::string::npos) << reply;

        client = session.spawn({"sleep", "60"});
        ASSERT_GT(client, 0);
        // A program that cannot be started is reported as -1 rather than as the pid of a child
        // that dies at once.
        EXPECT_EQ(session.spawn({"velloq-no-such-program"}), -1);
    }
    // Signal 0 sends nothing and only asks whether the process exists. An unreaped child would
    // still count as existing, so the session has to wait for its programs as well as end them.
    EXPECT_NE(::kill(client, 0), 0) << "a spawned program outlived its session";
    EXPECT_EQ(std::getenv("DISPLAY") ? std::string(std::getenv("DISPLAY")) : "", outerDisplay);
}

}  // namespace
