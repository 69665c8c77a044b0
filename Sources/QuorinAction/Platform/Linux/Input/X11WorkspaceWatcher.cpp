/*
 * Mirrors the root window's active-window and current-desktop properties into two published
 * values. The constructor fills them from a first reading; after that the event thread reads both
 * properties when either changes and hands the pair to the main queue, where update stores it.
 */
#include "QuorinAction/Platform/Linux/Input/X11WorkspaceWatcher.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

namespace {

struct Values {
    std::optional<WorkspaceWatcher::WindowId> window;
    std::optional<std::uint32_t> desktop;
};

Values read(Display* display) {
    Values values;
    values.window = X11Windows::activeWindow(display);
    values.desktop = X11Windows::cardinalProperty(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
    return values;
}

}  // namespace

X11WorkspaceWatcher::X11WorkspaceWatcher() {
    Values first;
    // The setup writes to a local through a reference, so start must be done with it before
    // returning.
    events_ = X11EventThread::start(
        [&first](Display* display) {
            // Selected before the first read, so no change falls between the two.
            X11EventThread::addEvents(display, DefaultRootWindow(display), PropertyChangeMask);
            first = read(display);
            return true;
        },
        [weak = std::weak_ptr<X11WorkspaceWatcher*>(self_), activeAtom = Atom(None),
         desktopAtom = Atom(None)](Display* display, const XEvent& event) mutable {
            if (event.type != PropertyNotify) return;
            if (activeAtom == None) {
                activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
                desktopAtom = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
            }
            if (event.xproperty.atom != activeAtom && event.xproperty.atom != desktopAtom) return;
            const Values values = read(display);
            core::MainQueue::post([weak, values] {
                if (const auto self = weak.lock()) (*self)->update(values.window, values.desktop);
            });
        });
    update(first.window, first.desktop);
}

X11WorkspaceWatcher::~X11WorkspaceWatcher() {
    // Queued jobs must lose their way to this object before its members go, so self_ is released
    // first.
    self_.reset();
    events_.reset();
}

void X11WorkspaceWatcher::update(std::optional<WindowId> window, std::optional<std::uint32_t> desktop) {
    // Either property's change brings a reading of both, so the comparison keeps the unchanged one
    // from being set again.
    if (activeWindow_.get() != window) activeWindow_.set(window);
    if (currentDesktop_.get() != desktop) currentDesktop_.set(desktop);
}

}  // namespace app
