// The tray menu, offscreen: while it is open the process's menu tracking says so, and only the
// whole menu closing ends it (a submenu closing inside it does not).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>

#include <chrono>
#include <functional>
#include <memory>

#include "AppTests/Support/BareStatusBar.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Controllers/MenuTracking.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using namespace std::chrono_literals;

// Checks that opening and closing the tray menu switches the shared tracking flag. The helper
// keeps the event loop turning until a condition holds or five seconds pass, and returns whether
// it held. The test finds the menu among the top-level widgets, opens it, opens and closes a
// submenu inside it, and closes it last.
bool pumpMenuUntil(const std::function<bool()>& condition) {
    return testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    }, 5s);
}

TEST(StatusBarMenuTracking, TheTrayMenuIsTrackedWhileItIsOpen) {
    testsupport::qtApplication();
    core::ScopedMainQueue mainQueue;
    testsupport::BareStatusBar tray;
    // The controller doesn't hand out its menu, so the widgets present beforehand are noted. The
    // tray's menu is then the parentless QMenu that wasn't there before.
    const auto before = QApplication::topLevelWidgets();
    const auto controller = tray.make(std::make_shared<testsupport::ManualClock>());

    QMenu* root = nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu && menu->parent() == nullptr && !before.contains(widget)) root = menu;
    }
    ASSERT_NE(root, nullptr);
    auto& tracking = tray.menus;
    ASSERT_FALSE(tracking.isTracking.get());

    root->popup(QPoint(10, 10));
    // Read before any events are processed, so the flag has to be set during the popup call
    // itself.
    EXPECT_TRUE(tracking.isTracking.get());
    ASSERT_TRUE(pumpMenuUntil([&] { return root->isVisible(); }));
    QMenu* sub = nullptr;
    for (auto* child : root->findChildren<QMenu*>()) sub = child;
    // The submenu part runs only if the menu has one.
    if (sub) {
        sub->popup(QPoint(40, 40));
        sub->hide();
        EXPECT_TRUE(tracking.isTracking.get());
    }
    root->hide();
    EXPECT_FALSE(tracking.isTracking.get());
}

}  // namespace
