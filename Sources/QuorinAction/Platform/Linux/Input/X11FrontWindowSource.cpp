#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"

#include <X11/Xlib.h>

namespace app {

std::optional<core::RunningApplication> X11FrontWindowSource::frontmost() {
    std::call_once(opened_, [this] { connection_ = X11Connection::open(); });
    if (!connection_ || !identities_) return std::nullopt;
    const auto lock = connection_->lock();
    Display* display = connection_->display();
    const auto takeChanges = [&] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            answers_.take(event);
        }
    };
    const auto window = X11Windows::activeWindow(display);
    // The reply came after the events of every change before it.
    takeChanges();
    if (!window) return std::nullopt;
    const std::uint64_t generation = identities_->generation();
    if (const auto* kept = answers_.find(*window, generation)) return *kept;
    const std::uint64_t changesBefore = answers_.changes();
    // In effect on the server before the resolver reads the window or confirms its own answer
    // on its connection.
    answers_.watch(display, *window);
    auto application = identities_->applicationOfLocked(display, *window);
    takeChanges();
    // Kept only when it names the window asked about (a window that vanished names nothing).
    if (application && application->window == *window) {
        answers_.put(display, *window, *application, {*window}, generation, changesBefore);
    }
    return application;
}

}  // namespace app
