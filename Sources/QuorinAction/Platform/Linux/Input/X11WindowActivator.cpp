/*
 * Asks the window manager to bring a window to the front and waits until the manager reports it as
 * active. An activation picks its target from the manager's stacking list, sends one client
 * message to the root window and then re-reads the active window until it matches or the time runs
 * out. The connection is opened for the call and closed on return, so nothing is kept between
 * calls.
 */
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

namespace {

using DisplayHandle = std::unique_ptr<Display, int (*)(Display*)>;

DisplayHandle openDisplay(const std::string& name) {
    return {XOpenDisplay(name.empty() ? nullptr : name.c_str()), &XCloseDisplay};
}

// Signal 0 only tests for existence. Values of 0 and below are refused first, because kill would
// take them as process groups. A failure other than ESRCH, such as EPERM for another user's
// process, still counts as alive.
bool isAlive(pid_t processIdentifier) {
    return processIdentifier > 0 && !(kill(processIdentifier, 0) != 0 && errno == ESRCH);
}

/// The topmost managed window of the process: the one its user saw last.
std::optional<Window> newestWindowOf(Display* d, pid_t processIdentifier) {
    std::optional<Window> target;
    for (const auto window : X11Windows::clientListStacking(d)) {
        const auto pid = X11Windows::cardinalProperty(d, window, "_NET_WM_PID");
        // The list runs bottom to top, so the last match wins: if A and C of the windows A, B, C
        // belong to the process, C is returned.
        if (pid && static_cast<pid_t>(*pid) == processIdentifier) target = window;
    }
    return target;
}

bool isManaged(Display* d, Window window) {
    for (const auto listed : X11Windows::clientListStacking(d)) {
        if (listed == window) return true;
    }
    return false;
}

bool requestActivation(Display* d, Window target, double timeout) {
    const Window root = DefaultRootWindow(d);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    // Selected before the request is sent, so that the manager's answer on the root window can
    // wake the poll below.
    XSelectInput(d, root, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing prevention
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
        // Checked before the deadline, so a timeout of 0 still gives true for a window that is
        // already active.
        if (X11Windows::activeWindow(d) == target) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        // The read above may already have moved the event into Xlib's own queue, where poll cannot
        // see it. The 10 ms limit bounds that wait and keeps the deadline checked.
        poll(&fd, 1, 10);
        while (XPending(d) > 0) {
            XEvent ignored;
            XNextEvent(d, &ignored);
        }
    }
}

}  // namespace

bool X11WindowActivator::activate(pid_t processIdentifier, double timeout, const std::string& name) {
    if (!isAlive(processIdentifier)) return false;
    const auto display = openDisplay(name);
    if (!display) return false;
    const auto target = newestWindowOf(display.get(), processIdentifier);
    return target && requestActivation(display.get(), *target, timeout);
}

bool X11WindowActivator::activate(const core::RunningApplication& application, double timeout,
                                  const std::string& name) {
    if (application.window == 0) return activate(application.processIdentifier, timeout, name);
    const auto display = openDisplay(name);
    if (!display) return false;
    Display* d = display.get();
    // The window the text came from, unless it closed meanwhile; then its process decides.
    std::optional<Window> target;
    if (isManaged(d, static_cast<Window>(application.window))) {
        target = static_cast<Window>(application.window);
    } else if (isAlive(application.processIdentifier)) {
        target = newestWindowOf(d, application.processIdentifier);
    }
    return target && requestActivation(d, *target, timeout);
}

}  // namespace app
