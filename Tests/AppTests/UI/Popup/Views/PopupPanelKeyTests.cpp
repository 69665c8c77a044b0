// The bar panel's keyboard, offscreen: whether it holds it, and when its loss is no notice (the
// offscreen platform never moves the keyboard out of the process, so the notice itself is
// checked through the controller's fake panel).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "Support/DesktopSession.hpp"

namespace {

using namespace std::chrono_literals;

bool pumpKeysUntil(const std::function<bool()>& condition) {
    return testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    }, 5s);
}

class PopupPanelKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        other = std::make_unique<QWidget>();
        panel = std::make_unique<app::PopupPanelWindow>(nullptr);
        panel->setOnResignKey([this] { ++resigned; });
        panel->setFrame({{100, 100}, {300, 100}}, true);
        other->setGeometry(600, 600, 100, 100);
    }
    void TearDown() override {
        panel.reset();
        other.reset();
        QCoreApplication::processEvents();
    }

    /// Puts the panel in key mode and waits until it holds the keyboard.
    void makeKey() {
        panel->setAllowsKey(true);
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(pumpKeysUntil([&] { return panel->isKeyWindow(); }));
    }
    /// Another window of the process takes the keyboard; returns once it has it.
    void activateOther() {
        other->show();
        other->windowHandle()->requestActivate();
        ASSERT_TRUE(pumpKeysUntil([&] { return QGuiApplication::focusWindow() == other->windowHandle(); }));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<app::PopupPanelWindow> panel;
    std::unique_ptr<QWidget> other;
    int resigned = 0;
};

TEST_F(PopupPanelKeyTest, AnotherWindowOfOursTakingTheKeyboardIsNoLoss) {
    makeKey();
    activateOther();
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_EQ(resigned, 0);
}

TEST_F(PopupPanelKeyTest, LeavingKeyModeBeforeTheKeyboardGoesIsNoLoss) {
    makeKey();
    panel->setAllowsKey(false);
    activateOther();
    EXPECT_EQ(resigned, 0);
}

// Each stretch of key mode waits for the keyboard of its own: one held in an earlier stretch
// (the palette's, before the card) does not count, whether the panel was hidden between or not.
TEST_F(PopupPanelKeyTest, EachStretchOfKeyModeAwaitsItsOwnKeyboard) {
    EXPECT_FALSE(panel->isAwaitingKeyboard()) << "out of key mode nothing is awaited";
    panel->setAllowsKey(true);
    EXPECT_TRUE(panel->isAwaitingKeyboard());
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(pumpKeysUntil([&] { return !panel->isAwaitingKeyboard(); }));

    panel->setAllowsKey(false);
    panel->setAllowsKey(true);
    EXPECT_TRUE(panel->isAwaitingKeyboard()) << "key mode left and entered again";
    activateOther();
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(pumpKeysUntil([&] { return !panel->isAwaitingKeyboard(); }));

    panel->orderOut();
    EXPECT_TRUE(panel->isAwaitingKeyboard()) << "hidden in key mode";
    EXPECT_EQ(resigned, 0);
}

TEST_F(PopupPanelKeyTest, OutsideKeyModeThePanelIsNotKey) {
    panel->orderFrontWithoutActivation();
    QCoreApplication::processEvents();
    activateOther();
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_EQ(resigned, 0);
}

}  // namespace
