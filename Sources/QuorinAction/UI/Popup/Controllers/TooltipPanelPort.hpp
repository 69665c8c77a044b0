#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The tooltip's window: a panel above every popup surface that never takes a click, hosting
/// the tooltip view. Frames in screen coordinates (logical pixels, origin top-left). Main thread.
class TooltipPanelPort {
public:
    /// What the tooltip view shows.
    struct Content {
        std::string text;
        std::string effectiveTheme;
        bool isDark = true;
        /// The text's width limit; none: no limit.
        std::optional<double> maxWidth;

        bool operator==(const Content&) const = default;
    };

    virtual ~TooltipPanelPort() = default;

    /// Puts `content` in the view, lays it out and answers its fitting size.
    virtual core::Size layout(const Content& content) = 0;
    /// The panel's frame; the view sits inside it, inset by the shadow margin.
    virtual void setFrame(const core::Rect& frame) = 0;
    virtual bool isVisible() const = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    /// Animates the alpha to `target` over `seconds`; `completion` runs on the main thread when
    /// the animation ends (also when a later one replaced it).
    virtual void animateAlpha(double target, double seconds, std::function<void()> completion) = 0;
};

}  // namespace app
