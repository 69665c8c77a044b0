/*
 * Checks how a panel's size and scale turn into the part of its window that takes the pointer. A
 * table drives the calculation alone, then a single call to apply() shows that the same rectangle
 * reaches the window layer under the right window id.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/PanelInputShape.hpp"

namespace {

class RecordingLayer final : public app::WindowLayer {
public:
    void makeFloating(WindowId) override {}
    void setInputRegion(WindowId window, const std::optional<std::vector<core::Rect>>& region) override {
        last = {window, region};
    }
    const core::Published<bool>& compositorPresent() const override { return compositor; }

    std::pair<WindowId, std::optional<std::vector<core::Rect>>> last;
    core::Published<bool> compositor{false};
};

TEST(PanelInputShape, TheClickableContentInDevicePixels) {
    struct Case {
        const char* name;
        core::Size size;
        double ratio;
        std::vector<core::Rect> expected;
    };
    // A margin of 28 comes off each side before scaling: 356 - 56 = 300 wide and 101 - 56 = 45
    // high, then origin and size are multiplied by the ratio. A width of 56 leaves 0, hence the
    // empty list.
    const Case cases[] = {
        {"a bar at scale 1", {356, 101}, 1, {{{28, 28}, {300, 45}}}},
        {"the same bar at scale 2", {356, 101}, 2, {{{56, 56}, {600, 90}}}},
        {"a fractional scale", {100, 100}, 1.5, {{{42, 42}, {66, 66}}}},
        {"a ratio not above 0 reads as 1", {100, 100}, 0, {{{28, 28}, {44, 44}}}},
        {"no larger than its margins: nothing takes the pointer", {56, 300}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::PanelInputShape::region(c.size, c.ratio), c.expected);
    }
    core::ScopedMainQueue mainQueue;
    RecordingLayer layer;
    app::PanelInputShape::apply(layer, 42, {356, 101}, 1);
    EXPECT_EQ(layer.last.first, 42u);
    EXPECT_EQ(layer.last.second, (std::vector<core::Rect>{{{28, 28}, {300, 45}}}));
}

}  // namespace
