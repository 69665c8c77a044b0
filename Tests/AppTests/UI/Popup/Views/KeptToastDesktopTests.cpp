// The popup's real toast window on a private X server with openbox: a toast that stays until
// it is clicked goes with a click made through XTest, as a user's click would reach it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/PopupAssembly.hpp"
#include "QuorinAction/Shell/Qt/DeferredInput.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "Support/DesktopSession.hpp"

// Xlib last (the input helper brings it too): its macros would rename what comes after.
#include "AppTests/Support/SyntheticInput.hpp"
#include <X11/Xlib.h>

namespace {

using testsupport::DesktopSession;
using namespace std::chrono_literals;

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

class KeptToastDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_TRUE(input.ok());
        testsupport::qtApplication();
        previousQueue_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        desktop = app::DeferredInput::load();
        popup = assembly.make(settings, ai, clock, {.desktop = desktop.get()});
    }
    void TearDown() override {
        popup.reset();
        desktop.reset();
        QCoreApplication::processEvents();
        apptest::restoreMainQueue(previousQueue_);
    }

    /// Runs Qt's events until `condition` holds (deadline 20 s).
    static bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            20s);
    }

    /// The toast's window as the server shows it: mapped, with its frame on the root window.
    std::optional<Frame> shownToast() const {
        for (auto* window : QGuiApplication::topLevelWindows()) {
            if (window->title() != QStringLiteral("Velloq Toast")) continue;
            Display* display = input.display();
            const auto id = static_cast<Window>(window->winId());
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
            return Frame{x, y, attributes.width, attributes.height};
        }
        return std::nullopt;
    }

    DesktopSession session{{.windowManager = true}};
    apptest::SyntheticInput input;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    std::shared_ptr<app::QtClock> clock = std::make_shared<app::QtClock>();
    std::unique_ptr<app::DesktopServices> desktop;
    app::PopupAssembly assembly;
    std::shared_ptr<app::PopupWindowController> popup;

private:
    std::shared_ptr<core::MainQueue::Backend> previousQueue_;
};

TEST_F(KeptToastDesktopTest, AClickOnAKeptToastDismissesIt) {
    const core::StatusFeedback kept{"Kept until clicked", core::StatusFeedback::Style::info, std::nullopt, false, true};
    popup->showToast(kept, core::Point{300, 300});
    std::optional<Frame> toast;
    ASSERT_TRUE(pumpUntil([&] { return (toast = shownToast()).has_value(); })) << "the toast never showed";
    ASSERT_GT(toast->width, 16);
    ASSERT_GT(toast->height, 16);

    // The middle of the toast's surface (its transparent margin lies around it).
    input.moveTo(toast->x + toast->width / 2, toast->y + toast->height / 2);
    input.button(true);
    input.button(false);
    EXPECT_TRUE(pumpUntil([&] { return !shownToast().has_value(); })) << "the click left the kept toast up";

    // The controller took the click as a dismissal: the next toast shows as usual.
    popup->showToast(kept, core::Point{500, 200});
    EXPECT_TRUE(pumpUntil([&] { return shownToast().has_value(); })) << "no toast after the dismissed one";
}

}  // namespace
