/*
 * Works out how the mascot looks and moves, without drawing it. QuorletPose::of turns a mood and
 * three animation flags into a pose, blend mixes two poses, and color resolves a tone.
 * QuorletMotion tells which moods swing, hop or blink; of does not consult it, so the caller
 * decides when each flag is set. QuorletBlinker runs on a clock, reports the eyes through its
 * callback and shares one process-wide count with the other blinkers.
 */
#include "QuorinAction/QuorinKit/Quorlet.hpp"

#include <algorithm>

#include "QuorinAction/QuorinKit/QuorinTheme.hpp"

namespace app {

namespace {
// Counts living QuorletBlinker objects, including those whose mood never blinks. It is a plain
// int, which relies on blinkers being created and destroyed on one thread.
int liveBlinkLoops = 0;
}  // namespace

std::string_view toRaw(QuorletMood mood) {
    switch (mood) {
        case QuorletMood::idle: return "idle";
        case QuorletMood::thinking: return "thinking";
        case QuorletMood::working: return "working";
        case QuorletMood::waiting: return "waiting";
        case QuorletMood::done: return "done";
        case QuorletMood::happy: return "happy";
        case QuorletMood::surprised: return "surprised";
        case QuorletMood::music: return "music";
        case QuorletMood::looking: return "looking";
        case QuorletMood::sleeping: return "sleeping";
        case QuorletMood::waving: return "waving";
    }
    return "idle";
}

QuorletPose QuorletPose::of(QuorletMood mood, bool phase, bool blink, bool hop) {
    using M = QuorletMood;
    QuorletPose pose;
    const auto tinted = [&pose](Tone tone) {
        pose.tint = tone;
        pose.light = tone;
    };
    switch (mood) {
        case M::idle: pose.lightOpacity = 0.55; break;
        case M::thinking:
            tinted(Tone::accent);
            pose.eyeOffsetX = phase ? 0.07 : -0.07;
            pose.eyeOffsetY = -0.05;
            break;
        case M::working:
            tinted(Tone::accent);
            pose.showsHands = true;
            pose.rotation = phase ? 3 : -3;
            pose.eyeOffsetY = 0.03;
            pose.leftHandY = phase ? -0.07 : 0.04;
            pose.rightHandY = phase ? 0.04 : -0.07;
            break;
        case M::waiting:
            tinted(Tone::orange);
            pose.eyes = Eyes::large;
            pose.badge = true;
            break;
        case M::done:
            tinted(Tone::granted);
            pose.eyes = Eyes::arcs;
            pose.showsHands = true;
            pose.leftHandY = -0.32;
            pose.rightHandY = -0.34;
            break;
        case M::happy:
            tinted(Tone::granted);
            pose.eyes = Eyes::arcs;
            break;
        case M::surprised:
            tinted(Tone::orange);
            pose.eyes = Eyes::large;
            break;
        case M::music:
            // Only the light is coloured here; the tint stays clear, unlike in the moods that call
            // tinted().
            pose.light = Tone::pink;
            pose.eyes = Eyes::arcs;
            pose.showsHands = true;
            pose.rotation = phase ? 7 : -7;
            break;
        case M::looking:
            tinted(Tone::accent);
            pose.eyeOffsetX = 0.08;
            pose.eyeOffsetY = -0.03;
            break;
        case M::sleeping:
            pose.lightOpacity = 0.3;
            pose.eyes = Eyes::closed;
            break;
        case M::waving:
            tinted(Tone::granted);
            pose.showsHands = true;
            // showsHands covers both hands, so the left one is hidden through its opacity while
            // the right one waves.
            pose.leftHandOpacity = 0;
            pose.rightHandX = phase ? 0.08 : -0.04;
            pose.rightHandY = -0.34;
            break;
    }
    pose.antennaPulse = (mood == M::thinking || mood == M::working) && phase;
    // A hop takes precedence over the waiting bounce, so the two offsets never add up. Surprise
    // swells evenly in both directions; other moods stretch, narrower and taller.
    if (hop) {
        pose.bodyScaleX = mood == M::surprised ? 1.08 : 0.94;
        pose.bodyScaleY = mood == M::surprised ? 1.08 : 1.07;
        pose.verticalOffset = -0.2;
    } else if (mood == M::waiting && phase) {
        pose.verticalOffset = -0.12;
    }
    // Must come after the switch, which picks the eyes. Arcs and closed eyes keep the full scale,
    // so a blink flag set for them changes nothing.
    const bool open = pose.eyes == Eyes::open || pose.eyes == Eyes::large;
    pose.eyeScaleY = open && blink ? 0.12 : 1;
    return pose;
}

QuorletPose QuorletPose::blend(const QuorletPose& from, const QuorletPose& to, double t) {
    QuorletPose pose = t < 0.5 ? from : to;
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    pose.rotation = mix(from.rotation, to.rotation);
    pose.eyeOffsetX = mix(from.eyeOffsetX, to.eyeOffsetX);
    pose.eyeOffsetY = mix(from.eyeOffsetY, to.eyeOffsetY);
    pose.leftHandX = mix(from.leftHandX, to.leftHandX);
    pose.leftHandY = mix(from.leftHandY, to.leftHandY);
    pose.leftHandOpacity = mix(from.leftHandOpacity, to.leftHandOpacity);
    pose.rightHandX = mix(from.rightHandX, to.rightHandX);
    pose.rightHandY = mix(from.rightHandY, to.rightHandY);
    pose.bodyScaleX = mix(from.bodyScaleX, to.bodyScaleX);
    pose.bodyScaleY = mix(from.bodyScaleY, to.bodyScaleY);
    pose.verticalOffset = mix(from.verticalOffset, to.verticalOffset);
    pose.eyeScaleY = mix(from.eyeScaleY, to.eyeScaleY);
    return pose;
}

// The opacity matters for white alone; the other tones ignore it.
KitColor QuorletPose::color(Tone tone, double opacity) {
    switch (tone) {
        case Tone::clear: return KitColor{1, 1, 1, 0};
        case Tone::white: return KitColor{1, 1, 1, opacity};
        case Tone::accent: return QuorinTheme::accent;
        case Tone::granted: return QuorinTheme::statusGranted;
        case Tone::orange: return KitColor::fromHex(0xFF9500);
        case Tone::pink: return KitColor::fromHex(0xFF6FB5);
    }
    return KitColor{};
}

bool QuorletMotion::loops(QuorletMood mood) {
    using M = QuorletMood;
    return mood == M::thinking || mood == M::working || mood == M::waiting || mood == M::music || mood == M::waving;
}

// The five moods named here are the ones loops() accepts, and the two lists must stay in step.
// They ignore glow; for the rest, 0 means there is no swing.
double QuorletMotion::swingSeconds(QuorletMood mood, bool glow) {
    switch (mood) {
        case QuorletMood::thinking: return 1.1;
        case QuorletMood::working: return 0.34;
        case QuorletMood::waiting: return 0.55;
        case QuorletMood::music: return 0.45;
        case QuorletMood::waving: return 0.32;
        default: return glow ? 1.6 : 0;
    }
}

bool QuorletMotion::hops(QuorletMood mood) {
    using M = QuorletMood;
    return mood == M::done || mood == M::happy || mood == M::surprised || mood == M::waving;
}

// The four moods left out are those that QuorletPose::of draws with arcs or closed eyes; a change
// of eyes there needs a matching change here.
bool QuorletMotion::blinks(QuorletMood mood) {
    using M = QuorletMood;
    return mood != M::done && mood != M::happy && mood != M::music && mood != M::sleeping;
}

// The first gap is scheduled at once, so draw is called during construction. The clock is held by
// reference and must outlive the blinker.
QuorletBlinker::QuorletBlinker(core::Clock& clock, QuorletMood mood, std::function<double()> draw,
                               std::function<void(bool)> onChange)
    : clock_(clock), mood_(mood), draw_(std::move(draw)), onChange_(std::move(onChange)) {
    ++liveBlinkLoops;
    scheduleGap();
}

QuorletBlinker::~QuorletBlinker() {
    // The pending callback captures this, so it must be cancelled before the object goes away.
    if (timer_) clock_.cancel(*timer_);
    --liveBlinkLoops;
}

int QuorletBlinker::liveLoops() { return liveBlinkLoops; }

void QuorletBlinker::scheduleGap() {
    // A draw of 0 gives 2.5 s, 0.5 gives 4 s and 1 gives 5.5 s; values outside that range are
    // clamped.
    const double gap = QuorletMotion::minBlinkGap +
                       std::clamp(draw_(), 0.0, 1.0) * (QuorletMotion::maxBlinkGap - QuorletMotion::minBlinkGap);
    timer_ = clock_.after(gap, [this] { blink(); });
}

void QuorletBlinker::blink() {
    // This timer has just fired, so its id must not be left for the destructor to cancel.
    timer_.reset();
    // Arcs and closed eyes sit this round out.
    if (!QuorletMotion::blinks(mood_)) return scheduleGap();
    // Set before the callback, so that isClosed() already agrees with what onChange is told. The
    // next gap starts only once the eyes are open again, which keeps a single timer pending.
    closed_ = true;
    onChange_(true);
    timer_ = clock_.after(QuorletMotion::blinkClosed, [this] {
        closed_ = false;
        onChange_(false);
        scheduleGap();
    });
}

}  // namespace app

namespace core {
// Only moods listed in kAllQuorletMoods can be found, so a new one must be added there too.
template <>
std::optional<app::QuorletMood> fromRaw<app::QuorletMood>(std::string_view raw) {
    return findRaw(app::kAllQuorletMoods, raw);
}
}  // namespace core
