/*
 * Checks tooltips in two halves: the presenter, which decides when to show or hide, and the panel
 * controller, which places the tooltip and fades it. The presenter waits 350 ms while cold, shows
 * at once while hot and cools down 300 ms after the pointer leaves. Its tests count callbacks
 * against a manual clock. The panel tests read frames and fades from a fake panel and run a fade's
 * completion by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelController.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPresenter.hpp"
#include "QuorinAction/UI/Popup/Model/TooltipPlacer.hpp"
#include "Support/ManualClock.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TooltipPresenter, ColdWaitsHotShowsAtOnceAndCoolsDown) {
    // Each step: after `wait`, hover `text` (none: leave); then count the shows so far.
    struct Step {
        std::chrono::milliseconds wait;
        std::optional<std::string> text;
        int showsAfter;
        bool hot;
    };
    // `tail` is the time that passes after the last step with no further hover, and `shows` is the
    // total once it is over.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::chrono::milliseconds tail;
        int shows;
    };
    // In the cases that turn hot, A shows at 350 ms and is left at 400. B at 500 finds the
    // presenter still hot. B at 700, exactly 300 ms after leaving, finds it cold and would show at
    // 1050, one past the tail. In the last case the moves at 300 and 600 push the only show to
    // 950.
    const Case cases[] = {
        {"hover 200 ms and leave: nothing", {{0ms, "A", 0, false}, {200ms, std::nullopt, 0, false}}, 1s, 0},
        {"hover 400 ms: shown at 350", {{0ms, "A", 0, false}, {349ms, "A", 0, false}}, 350ms, 1},
        {"the next button 100 ms after leaving: at once",
         {{0ms, "A", 0, false}, {400ms, std::nullopt, 1, true}, {100ms, "B", 2, true}},
         0ms,
         2},
        {"after 300 ms without a tooltip it waits again",
         {{0ms, "A", 0, false}, {400ms, std::nullopt, 1, true}, {300ms, "B", 1, false}},
         349ms,
         1},
        {"while cold every new button restarts the wait",
         {{0ms, "A", 0, false}, {300ms, "B", 0, false}, {300ms, "C", 0, false}},
         350ms,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and presenter for each case, so that no heat or pending wait carries over.
        auto clock = std::make_shared<testsupport::ManualClock>();
        app::TooltipPresenter presenter(clock);
        int shows = 0, hides = 0;
        for (const auto& step : c.steps) {
            clock->advance(step.wait);
            presenter.update(step.text, [&] { ++shows; }, [&] { ++hides; });
            EXPECT_EQ(shows, step.showsAfter);
            EXPECT_EQ(presenter.isHot(), step.hot);
        }
        clock->advance(c.tail);
        EXPECT_EQ(shows, c.shows);
    }
}

TEST(TooltipPresenter, ResetDropsAPendingTooltipAndGoesCold) {
    auto clock = std::make_shared<testsupport::ManualClock>();
    int shows = 0, hides = 0;
    {
        app::TooltipPresenter presenter(clock);
        presenter.update("A", [&] { ++shows; }, [&] { ++hides; });
        clock->advance(400ms);
        // A was shown at 350 ms and the presenter is hot, so B shows inside this call.
        presenter.update("B", [&] { ++shows; }, [&] { ++hides; });
        EXPECT_EQ(shows, 2);
        presenter.reset([&] { ++hides; });
        EXPECT_FALSE(presenter.isHot());
        // Cold again after the reset, so C only starts a wait, which is still pending when the
        // scope ends.
        presenter.update("C", [&] { ++shows; }, [&] { ++hides; });
        EXPECT_EQ(shows, 2);
    }
    // A presenter gone takes its pending task with it.
    clock->advance(1s);
    EXPECT_EQ(shows, 2);
    // The one hide comes from reset(): moving from A straight to B replaced the tooltip without
    // hiding it.
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

class TooltipPanelTest : public ::testing::Test {
protected:
    std::shared_ptr<popuptest::FakeTooltipPanel> panel = std::make_shared<popuptest::FakeTooltipPanel>();
    std::shared_ptr<popuptest::FakeScreens> screens = std::make_shared<popuptest::FakeScreens>();
    core::Point pointer{0, 0};
    // Must come after the members it is built from. The lambda reads `pointer` at each call.
    app::TooltipPanelController controller{panel, screens, [this] { return pointer; }};

    app::TooltipRequest request(core::Rect target) {
        app::TooltipRequest r;
        r.text = "Copy";
        r.targetScreenFrame = target;
        return r;
    }
};

TEST_F(TooltipPanelTest, ShowPlacesThePanelAroundTheTooltip) {
    const core::Rect target{{600, 500}, {34, 29}};
    auto r = request(target);
    r.maxWidth = 20;
    controller.show(r);
    EXPECT_TRUE(controller.isShowing());
    EXPECT_TRUE(panel->visible);
    ASSERT_TRUE(panel->content);
    EXPECT_EQ(panel->content->maxWidth, 40);  // raised to the minimum
    // Computed with the placer itself from the same inputs, so this checks what the controller
    // passes on, not the geometry.
    const auto placement =
        app::TooltipPlacer::place(target, panel->size, screens->screenSpace().workArea(0), {}, pointer);
    EXPECT_EQ(panel->frame, app::TooltipPlacer::panelFrame(placement));
    EXPECT_TRUE(panel->animations.empty());  // a first show does not fade
}

TEST_F(TooltipPanelTest, EmptyRequestsHideAndEmptyViewsLeaveThePanel) {
    controller.show(request({{600, 500}, {34, 29}}));
    const auto frame = panel->frame;
    // From here the fake measures its view as having no width, and such a show leaves the current
    // tooltip where it was. A target without width, further down, hides it instead.
    panel->size = {0, 20};
    controller.show(request({{100, 100}, {34, 29}}));
    EXPECT_EQ(panel->frame, frame);
    EXPECT_TRUE(controller.isShowing());
    controller.show(request({{100, 100}, {0, 29}}));
    EXPECT_FALSE(controller.isShowing());
}

TEST_F(TooltipPanelTest, HideFadesOutAndAShowMeanwhileFadesBackIn) {
    controller.hide();  // nothing shows: nothing to do
    EXPECT_TRUE(panel->animations.empty());

    controller.show(request({{600, 500}, {34, 29}}));
    controller.hide();
    ASSERT_EQ(panel->animations.size(), 1u);
    // Each entry is the opacity to reach and the duration of the fade.
    EXPECT_EQ(panel->animations[0], (std::pair<double, double>{0, 0.08}));
    // Takes the completion out of the fake, so it can be run late, after the next show.
    auto fadeOut = std::exchange(panel->pending, {});
    controller.show(request({{600, 500}, {34, 29}}));
    ASSERT_EQ(panel->animations.size(), 2u);
    EXPECT_EQ(panel->animations[1], (std::pair<double, double>{1, 0.12}));
    fadeOut();  // the earlier fade ends after the show: the panel stays
    EXPECT_TRUE(panel->visible);

    controller.hide();
    panel->finishAnimation();
    EXPECT_FALSE(panel->visible);
    // The opacity is back at 1 although the fade ended at 0; a first show does not fade in, so it
    // would otherwise stay invisible.
    EXPECT_EQ(panel->alpha(), 1);
}

}  // namespace
