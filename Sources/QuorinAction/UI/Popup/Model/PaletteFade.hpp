#pragma once

#include <functional>
#include <memory>

#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Model/FrameTicker.hpp"

namespace app {

/// One cross-fade between two looks, the old going as the new comes (the palette's, and the
/// result card's header and footer): a progress from 0 to 1 over a fixed time on an easing
/// curve, stepped once a frame. With reduced motion it ends at once and no timer runs. Main
/// thread.
class PaletteFade {
public:
    enum class Curve { easeInOut, easeOut };

    /// `reduceMotion` is read at every start; none: motion is never reduced.
    PaletteFade(std::shared_ptr<core::Clock> clock, double seconds, std::function<bool()> reduceMotion,
                Curve curve = Curve::easeInOut);
    PaletteFade(const PaletteFade&) = delete;
    PaletteFade& operator=(const PaletteFade&) = delete;

    /// Called on every step and once more when the fade ends.
    void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }

    /// Fades to the new look. Started again while running, it reverses from where it stands
    /// (the palette's fades swap between two looks), so nothing jumps.
    void start();
    /// How far the new look has come in, eased: 1 when no fade runs.
    double progress() const;
    /// Until its time is up; the frame timer stops at its first step after that.
    bool isRunning() const { return ticker_.isTicking() && elapsedFraction() < 1; }

    /// The ease-in-out curve (a cubic Bézier through (0.42, 0) and (0.58, 1)) at `t` in [0, 1].
    static double easeInOut(double t);
    /// The ease-out curve (a cubic Bézier through (0, 0) and (0.58, 1)) at `t` in [0, 1].
    static double easeOut(double t);

    /// The accessories' swap while Ctrl is pressed or released.
    static constexpr double commandSwapSeconds = 0.22;
    /// The footer's change between the action and the AI badges.
    static constexpr double footerSeconds = 0.15;
    /// The result card's header buttons coming and going, and its footer buttons while an
    /// answer streams.
    static constexpr double cardChromeSeconds = 0.15;

private:
    double elapsedFraction() const;
    double eased(double t) const;
    void step();

    FrameTicker ticker_;
    double seconds_;
    std::function<bool()> reduceMotion_;
    Curve curve_;
    std::function<void()> onFrame_;
    core::Clock::SteadyTimePoint start_{};
};

}  // namespace app
