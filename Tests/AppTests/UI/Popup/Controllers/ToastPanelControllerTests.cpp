/*
 * Checks the controller for brief status toasts: how long they stay, what hover and click do to
 * them, when they let the mouse through and where they sit. The fake panel stores the callbacks it
 * receives with the content, and the tests call them to play the user's part. An ordinary toast
 * lasts 1.2 seconds on the manual clock, so the tests step to just before that mark and then onto
 * it.
 */
#include <gtest/gtest.h>

#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/ToastPanelController.hpp"
#include "Support/ManualClock.hpp"

namespace {

using core::StatusFeedback;
using Style = StatusFeedback::Style;

/// The toast's panel without a window: the view's fitting width follows the message's length,
/// "Cancel Task" measures wider than a short message.
class FakeToastPanel final : public app::ToastPanelPort {
public:
    // Width is 6 per byte plus 40, or the reserved width if that is larger. "Copied" gives 6 * 6 +
    // 40 = 76.
    core::Size setContent(const app::ToastViewContent& value, OnHover hover, OnCancel cancel, OnClick click) override {
        content = value;
        onHover = std::move(hover);
        onCancel = std::move(cancel);
        onClick = std::move(click);
        const double width = textWidth(value.feedback.message, 11) + 40;
        return {std::max(width, value.reservedWidth.value_or(0)), 30};
    }
    void clearContent() override { content.reset(); }
    // Counts bytes, not characters, and ignores the font size, so the UTF-8 ellipsis counts as
    // three.
    double textWidth(const std::string& text, double) const override { return 6.0 * static_cast<double>(text.size()); }
    void setFrame(const core::Rect& value, double valueInset) override {
        frame = value;
        inset = valueInset;
    }
    void setIgnoresMouseEvents(bool value) override { ignoresMouse = value; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }

    std::optional<app::ToastViewContent> content;
    OnHover onHover;
    OnCancel onCancel;
    OnClick onClick;
    core::Rect frame{};
    // Differs from the insets 0 and 8 that the tests expect, so a frame that was never set shows
    // up.
    double inset = -1;
    bool ignoresMouse = true;
    bool visible = false;
};

class ToastPanelControllerTest : public ::testing::Test {
protected:
    StatusFeedback ordinary(std::string message = "Copied") { return {std::move(message), Style::success, "checkmark"}; }

    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    std::shared_ptr<FakeToastPanel> panel = std::make_shared<FakeToastPanel>();
    std::shared_ptr<popuptest::FakeScreens> screens = std::make_shared<popuptest::FakeScreens>();
    // Declared last because it is built from the members above. The number is the display time in
    // nanoseconds, 1.2 s.
    app::ToastPanelController toast{{panel, screens, settings, clock, {}, 1'200'000'000, {}}};
};

TEST_F(ToastPanelControllerTest, AnOrdinaryToastLeavesAfterItsTimeAndHoverHoldsItWithoutExtendingIt) {
    toast.show(ordinary(), core::Rect{{500, 300}, {1, 1}}, nullptr);
    EXPECT_TRUE(toast.isShowing());
    EXPECT_FALSE(panel->ignoresMouse);  // the resting pointer holds it
    EXPECT_EQ(panel->inset, 8);
    clock->advance(1.1);
    EXPECT_TRUE(toast.isShowing());
    clock->advance(0.1);
    EXPECT_FALSE(toast.isShowing());
    EXPECT_FALSE(toast.currentFeedback());

    // Held past its deadline: gone the moment the pointer leaves.
    toast.show(ordinary(), std::nullopt, nullptr);
    clock->advance(0.5);
    // The pointer arrives at 0.5 s and stays until 3.5 s, so the deadline at 1.2 s passes while
    // the toast is held.
    panel->onHover(true);
    clock->advance(3.0);
    EXPECT_TRUE(toast.isShowing());
    panel->onHover(false);
    EXPECT_FALSE(toast.isShowing());

    // Held briefly: only the time left remains after leaving.
    toast.show(ordinary(), std::nullopt, nullptr);
    clock->advance(0.4);
    // The hover lasts from 0.4 to 0.7 s and leaves 0.5 s to run. The toast is still there at 1.15
    // s and gone at 1.2 s.
    panel->onHover(true);
    clock->advance(0.3);
    panel->onHover(false);
    clock->advance(0.45);
    EXPECT_TRUE(toast.isShowing());
    clock->advance(0.05);  // 1.2 s after it showed, the hover not counted extra
    EXPECT_FALSE(toast.isShowing());
}

TEST_F(ToastPanelControllerTest, LoadingAndKeepVisibleToastsStayAndANewShowRestartsTheCount) {
    toast.showLoading("Opening Thing\u2026", core::Rect{{500, 300}, {1, 1}}, nullptr);
    EXPECT_TRUE(toast.isLoading());
    EXPECT_TRUE(panel->ignoresMouse);  // no cancel: clicks pass through
    EXPECT_EQ(panel->inset, 8);
    clock->advance(10.0);
    EXPECT_TRUE(toast.isShowing());

    StatusFeedback kept{"Stays", Style::info, std::nullopt, false, true};
    toast.show(kept, std::nullopt, nullptr);
    clock->advance(10.0);
    EXPECT_TRUE(toast.isShowing());
    // For an ordinary toast past its time this same event hides it; this one has no deadline to
    // have passed.
    panel->onHover(false);  // hover does nothing to it
    EXPECT_TRUE(toast.isShowing());
    panel->onClick();  // a click dismisses it
    EXPECT_FALSE(toast.isShowing());

    // An earlier toast's timer never hides a later one.
    toast.show(ordinary("first"), std::nullopt, nullptr);
    // The first toast would end at 1.2 s; the second, shown at 1.0 s, ends at 2.2 s. The check at
    // 2.0 s lies between the two, so a leftover timer of the first would be noticed.
    clock->advance(1.0);
    toast.show(ordinary("second"), std::nullopt, nullptr);
    clock->advance(1.0);
    ASSERT_TRUE(toast.currentFeedback());
    EXPECT_EQ(toast.currentFeedback()->message, "second");
    clock->advance(0.2);
    EXPECT_FALSE(toast.isShowing());
}

TEST_F(ToastPanelControllerTest, ACancellableToastKeepsItsWidthAndSwappingTurnsItIntoAnOrdinaryToast) {
    int cancels = 0;
    toast.showLoading("Go\u2026", core::Rect{{900, 500}, {1, 1}}, [&] { ++cancels; });
    ASSERT_TRUE(panel->content);
    EXPECT_TRUE(panel->content->cancellable);
    // "Cancel Task" (11 bytes) is wider than "Go…" (5 bytes): the difference is reserved.
    const double fitting = 6.0 * 5 + 40;
    // Here 70 + 36 = 106. Reserving it from the start gives the toast room for the longer label
    // without changing width.
    EXPECT_EQ(panel->content->reservedWidth, fitting + 6.0 * (11 - 5));
    EXPECT_EQ(panel->inset, 0);
    EXPECT_FALSE(panel->ignoresMouse);
    // With an inset of 0 the frame has no margin around the toast, so both widths are equal.
    EXPECT_EQ(panel->frame.size.width, *panel->content->reservedWidth);
    panel->onCancel();
    EXPECT_EQ(cancels, 1);
    // A copy, because the swap overwrites the panel's frame.
    const auto anchored = panel->frame;

    toast.swapTo(ordinary());
    EXPECT_FALSE(panel->content->cancellable);
    // The swap replaces the stored callback with an empty one, so the finished task can no longer
    // be cancelled from the toast.
    EXPECT_FALSE(panel->onCancel);
    EXPECT_EQ(panel->inset, 8);
    EXPECT_FALSE(panel->ignoresMouse);
    // Centred on the same anchor as the loading toast.
    EXPECT_DOUBLE_EQ(panel->frame.origin.x + panel->frame.size.width / 2, anchored.origin.x + anchored.size.width / 2);
    clock->advance(1.2);
    EXPECT_FALSE(toast.isShowing());
}

TEST_F(ToastPanelControllerTest, WithoutAnAnchorTheLastOneStaysElseTheToastIsCentredOnTheScreen) {
    toast.show(ordinary(), std::nullopt, nullptr);
    // A reference that follows the panel, so it has to be read before the next show.
    const auto& f = panel->frame;
    EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, 960);
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height / 2, 540);

    // The anchor's middle is at 1915.5 and the toast is 76 wide, so centring would carry it to
    // 1953.5. It is pushed left to end at 1920, and the frame's margin of 8 reaches past the
    // screen edge.
    toast.show(ordinary(), core::Rect{{1915, 200}, {1, 1}}, nullptr);  // near the right edge
    EXPECT_DOUBLE_EQ(panel->frame.origin.x + panel->frame.size.width - 8, 1920);
    // Hiding does not forget the anchor: the next toast is shown without one and ends at the same
    // edge instead of in the middle of the screen.
    toast.hide();
    toast.show(ordinary("later"), std::nullopt, nullptr);
    EXPECT_DOUBLE_EQ(panel->frame.origin.x + panel->frame.size.width - 8, 1920);
    EXPECT_EQ(toast.lastAnchorFrame(), (core::Rect{{1915, 200}, {1, 1}}));
}

}  // namespace
