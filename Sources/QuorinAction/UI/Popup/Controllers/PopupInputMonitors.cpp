#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Log.hpp"

namespace app {

namespace {

using Kind = PopupInputEvent::Kind;
using GestureKind = gleaner::GestureEvent::Kind;

constexpr std::uint32_t shiftMask = 1;  // X11's ShiftMask
constexpr std::uint32_t monitoredLeftButton = 1;
constexpr std::uint32_t rightButton = 3;

}  // namespace

PopupInputMonitors::PopupInputMonitors(Collaborators collaborators) : c_(std::move(collaborators)) {}

PopupInputMonitors::~PopupInputMonitors() { remove(); }

std::optional<PopupInputEvent> PopupInputMonitors::convert(const gleaner::GestureEvent& event,
                                                           const ScreenSpace& screens) {
    PopupInputEvent out;
    if (!convertInto(event, screens, out)) return std::nullopt;
    return out;
}

bool PopupInputMonitors::convertInto(const gleaner::GestureEvent& event, const ScreenSpace& screens,
                                     PopupInputEvent& out) {
    out.location = screens.empty() ? event.position : screens.toLogical(event.position);
    out.shift = (event.state & shiftMask) != 0;
    switch (event.kind) {
        case GestureKind::buttonPress:
        case GestureKind::buttonRelease: {
            const bool press = event.kind == GestureKind::buttonPress;
            if (event.button == monitoredLeftButton) {
                out.kind = press ? Kind::leftMouseDown : Kind::leftMouseUp;
            } else if (event.button == rightButton) {
                out.kind = press ? Kind::rightMouseDown : Kind::rightMouseUp;
            } else {
                return false;
            }
            return true;
        }
        case GestureKind::pointerMotion: out.kind = Kind::mouseMoved; return true;
        case GestureKind::keyPress:
            // The window of ours that has the keyboard handles its own keys: the palette's
            // Escape, handled there, must not reach the bar it returned to as a key typed elsewhere.
            if (event.inOwnWindow) return false;
            out.kind = Kind::keyDown;
            out.isEscape = event.isEscape;
            return true;
        case GestureKind::modifiersChanged: out.kind = Kind::modifiersChanged; return true;
        case GestureKind::scroll:
            // Core wheel events are notches without phases or precise deltas.
            out.kind = Kind::scrollWheel;
            out.scroll = {PopupInputEvent::ScrollPhase::none, false, event.scrollDelta.x, event.scrollDelta.y};
            return true;
    }
    return false;
}

void PopupInputMonitors::setup() {
    remove();
    installed_ = true;
    screenSpace_ = c_.screens ? c_.screens() : ScreenSpace();
    // At ratio 1 on every screen native and logical pixels agree: events skip the conversion.
    const auto unscaled = [](const ScreenSpace::Screen& screen) {
        return screen.ratio == 1 || !(screen.ratio > 0) || !std::isfinite(screen.ratio);
    };
    if (std::all_of(screenSpace_.screens().begin(), screenSpace_.screens().end(), unscaled)) screenSpace_ = {};
    const bool granted = !c_.accessibilityGranted || c_.accessibilityGranted();
    if (c_.hub && granted) {
        auto sink = c_.hub->makeSink(needs);
        // The sink holds no reference to the monitors beyond its own life: `remove` stops it.
        if (sink->start([this](const gleaner::GestureEvent& event) {
                // Filled in place: no copy of the event per pointer move.
                PopupInputEvent converted;
                if (convertInto(event, screenSpace_, converted)) deliver(converted);
            })) {
            sink_ = std::move(sink);
        }
    }
    if (!sink_) {
        if (!granted) core::Log::presentation().notice("Accessibility permission unavailable; using local hover tracking.");
        if (c_.fallback) {
            c_.fallback->start([this](const PopupInputEvent& event) { deliver(event); });
            fallbackRunning_ = true;
        }
    }
    for (auto* hover : {c_.popupHover, c_.subBarHover}) {
        if (hover) hover->usesGlobalMouseMonitoring.set(sink_ != nullptr);
    }
    if (c_.workspace) {
        // While the panel has the keyboard the window manager names no active window; the window
        // that was active before coming back (the keyboard handed back) is no switch. A showing
        // that begins before the window manager named again the window handed back at the last
        // hiding (a busy machine) finds none: the one last named stands in.
        const auto current = c_.workspace->activeWindow().get();
        if (current) lastNamedWindow_ = current;
        subscriptions_.push_back(c_.workspace->activeWindow().subscribe(
            [this, last = lastNamedWindow_](const std::optional<WorkspaceWatcher::WindowId>& window) mutable {
                if (!window) return;
                lastNamedWindow_ = window;
                if (window == last) return;
                last = window;
                if (handlers_.onWindowActivated) handlers_.onWindowActivated(c_.isOwnWindow && c_.isOwnWindow(*window));
            }));
        // The window manager naming its desktop for the first time is no change of desktop.
        subscriptions_.push_back(c_.workspace->currentDesktop().subscribe(
            [this, last = c_.workspace->currentDesktop().get()](const std::optional<std::uint32_t>& desktop) mutable {
                const bool changed = last && desktop && *last != *desktop;
                last = desktop;
                if (changed && handlers_.onDesktopChanged) handlers_.onDesktopChanged();
            }));
    }
    if (c_.menus) {
        subscriptions_.push_back(c_.menus->isTracking.subscribe([this](bool tracking) {
            if (handlers_.onMenuTracking) handlers_.onMenuTracking(tracking);
        }));
    }
}

void PopupInputMonitors::remove() {
    if (sink_) sink_->stop();
    sink_.reset();
    if (fallbackRunning_ && c_.fallback) c_.fallback->stop();
    fallbackRunning_ = false;
    subscriptions_.clear();
    installed_ = false;
}

void PopupInputMonitors::clearHoverLocations() {
    for (auto* hover : {c_.popupHover, c_.subBarHover}) {
        if (hover) hover->setLocation(std::nullopt);
    }
}

void PopupInputMonitors::deliver(const PopupInputEvent& event) {
    if (handlers_.onInput) handlers_.onInput(event);
}

}  // namespace app
