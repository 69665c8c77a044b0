#pragma once

#include <optional>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// Where the first-run windows go, in logical pixels with the origin at the top left.
struct FirstRunPlacement {
    FirstRunPlacement() = delete;

    /// One screen: its whole frame and the part free of panels.
    struct Screen {
        core::Rect frame;
        core::Rect workArea;
    };

    /// Where the onboarding panel goes when there is no screen at all.
    static constexpr core::Rect fallbackPanelScreen{{0, 0}, {1440, 900}};
    /// Where the coach mark goes when there is no screen at all.
    static constexpr core::Rect fallbackCoachBounds{{0, 0}, {800, 600}};

    /// The onboarding panel hangs from the top edge of `screenFrame`, centred across it.
    static core::Rect onboardingPanelFrame(core::Size size, const std::optional<core::Rect>& screenFrame);

    /// The coach mark: centred 6 pixels below `anchor` (the tray icon) on the first screen whose
    /// frame meets it, else 8 pixels below the top of the primary screen's work area; kept inside
    /// that work area. `screens` lists the primary screen first.
    static core::Rect coachMarkFrame(core::Size card, const std::optional<core::Rect>& anchor,
                                     const std::vector<Screen>& screens);
};

}  // namespace app
