#pragma once

#include <functional>
#include <memory>

#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Popup/Model/FrameTicker.hpp"

namespace app {

/// A value that follows its target as a damped spring: `response` is the period in seconds of
/// the undamped oscillation, `dampingFraction` the share of critical damping (below 1 it
/// overshoots a little and settles). A new target takes the value on from where it is, at the
/// speed it has, so nothing jumps. Stepped once a frame until it settles; with reduced motion
/// it moves at once and no timer runs. Main thread.
class PopupSpring {
  public:
    /// `reduceMotion` is read at every new target; none: motion is never reduced.
    PopupSpring(std::shared_ptr<core::Clock> clock, double response, double dampingFraction,
                std::function<bool()> reduceMotion, double value = 0);

    /// Called on every step and once more when the spring settles.
    void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }

    void setTarget(double target);
    double target() const { return target_; }
    /// Where the spring stands now (past the target while it overshoots).
    double value() const { return state(elapsed()).value; }
    double velocity() const { return state(elapsed()).velocity; }
    bool isRunning() const { return ticker_.isTicking(); }

    /// The follow-up field's row: its paddings and its indicator and send button.
    static constexpr double followUpRowResponse = 0.25;
    static constexpr double followUpRowDamping = 0.8;
    /// The card's footer: the field widening over the row as the buttons leave it.
    static constexpr double footerResponse = 0.28;
    static constexpr double footerDamping = 0.82;

  private:
    struct State {
        double value;
        double velocity;
    };
    State state(double seconds) const;
    double elapsed() const;
    void step();

    FrameTicker ticker_;
    double omega_;  // the undamped angular frequency
    double zeta_;   // the share of critical damping
    std::function<bool()> reduceMotion_;
    std::function<void()> onFrame_;
    double target_;
    // The motion since `start_`: from `from_` at `speed_`.
    double from_;
    double speed_ = 0;
    core::Clock::SteadyTimePoint start_{};
};

}  // namespace app
