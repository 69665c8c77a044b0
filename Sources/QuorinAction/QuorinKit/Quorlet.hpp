#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "Core/System/Clock.hpp"
#include "Core/System/RawEnum.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// The mascot's moods, in their order.
enum class QuorletMood { idle, thinking, working, waiting, done, happy, surprised, music, looking, sleeping, waving };
inline constexpr std::array<QuorletMood, 11> kAllQuorletMoods = {
    QuorletMood::idle,      QuorletMood::thinking, QuorletMood::working, QuorletMood::waiting,
    QuorletMood::done,      QuorletMood::happy,    QuorletMood::surprised, QuorletMood::music,
    QuorletMood::looking,   QuorletMood::sleeping, QuorletMood::waving};
std::string_view toRaw(QuorletMood mood);

/// How the mascot looks in one mood and animation state, in multiples of its size s (x to the
/// right, y down, angles clockwise). Pure.
struct QuorletPose {
    enum class Eyes { open, large, arcs, closed };
    enum class Tone { clear, white, accent, granted, orange, pink };

    Tone tint = Tone::clear;
    Tone light = Tone::white;
    double lightOpacity = 1;
    Eyes eyes = Eyes::open;
    bool showsHands = false;
    double rotation = 0;  // degrees
    double eyeOffsetX = 0;
    double eyeOffsetY = 0;
    double leftHandX = 0, leftHandY = 0, leftHandOpacity = 1;
    double rightHandX = 0, rightHandY = 0;
    bool antennaPulse = false;
    double bodyScaleX = 1, bodyScaleY = 1;
    double verticalOffset = 0;
    double eyeScaleY = 1;  // a blink squeezes open eyes
    bool badge = false;

    /// The pose of `mood` with the three animation states.
    static QuorletPose of(QuorletMood mood, bool phase, bool blink, bool hop);
    /// `from` moved toward `to` by t (0 to 1) in every length, angle and scale; the kinds (eyes,
    /// tones, hands shown, badge) are `to`'s once t passes one half.
    static QuorletPose blend(const QuorletPose& from, const QuorletPose& to, double t);
    /// The kit colour of a tone (white at the light's opacity for `white`).
    static KitColor color(Tone tone, double opacity = 1);
};

/// The mascot's motion, independent of drawing.
struct QuorletMotion {
    QuorletMotion() = delete;
    /// Whether the mood swings back and forth while shown.
    static bool loops(QuorletMood mood);
    /// One half-swing of a looping mood, in seconds; 1.6 for the breathing halo otherwise.
    static double swingSeconds(QuorletMood mood, bool glow);
    /// Whether the mood jumps once when it comes on screen.
    static bool hops(QuorletMood mood);
    /// Whether the eyes can blink (open eyes).
    static bool blinks(QuorletMood mood);
    /// The figure's size: 1.75 s wide, 1.42 s high.
    static std::array<double, 2> frame(double size) { return {1.75 * size, 1.42 * size}; }

    static constexpr double minBlinkGap = 2.5;
    static constexpr double maxBlinkGap = 5.5;
    static constexpr double blinkClosed = 0.11;
    static constexpr double hopHold = 0.16;
};

/// The blink loop of one shown figure over a clock: a gap drawn from 2.5 to 5.5 s, then, for
/// moods with open eyes, the eyes close for 0.11 s; it runs under reduced motion too. Stops
/// when destroyed. Main thread (the clock's timers run there).
class QuorletBlinker final {
public:
    /// `draw` gives a number in [0, 1] for each gap; `onChange` hears the eyes close and open.
    QuorletBlinker(core::Clock& clock, QuorletMood mood, std::function<double()> draw,
                   std::function<void(bool closed)> onChange);
    ~QuorletBlinker();
    QuorletBlinker(const QuorletBlinker&) = delete;
    QuorletBlinker& operator=(const QuorletBlinker&) = delete;

    bool isClosed() const { return closed_; }
    /// The loops running in the process now.
    static int liveLoops();

private:
    void scheduleGap();
    void blink();

    core::Clock& clock_;
    QuorletMood mood_;
    std::function<double()> draw_;
    std::function<void(bool)> onChange_;
    std::optional<core::Clock::TimerID> timer_;
    bool closed_ = false;
};

}  // namespace app

namespace core {
template <>
std::optional<app::QuorletMood> fromRaw<app::QuorletMood>(std::string_view raw);
}  // namespace core
