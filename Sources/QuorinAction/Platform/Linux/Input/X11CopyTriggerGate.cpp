/*
 * Answers whether another process's window covers a point, from a kept copy of the X server's
 * window stack. A question passes through `foreignOverlayAt` to `systemWindows`, which returns the
 * kept stack while the stacking list is equal and no relevant event is queued, and otherwise reads
 * the top-level windows anew. `prepare` may send the list request early; `takePrepared` then
 * collects its reply. The kept stack, its list and the pending request belong to one connection
 * and are touched only under its lock.
 */
#include "QuorinAction/Platform/Linux/Input/X11CopyTriggerGate.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Gleaner/GleanerLogging.hpp"

namespace app {
namespace {

bool contains(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first match wins, so type goes before state: a dock that is also kept above gets
// `panelLayer`, not `floatingLayer`. A window with none of these types or states, or without the
// properties, is `normalLayer`.
int layerOf(Display* display, X11Windows::WindowId client) {
    const auto types = X11Windows::atomListProperty(display, client, "_NET_WM_WINDOW_TYPE");
    if (contains(types, "_NET_WM_WINDOW_TYPE_DESKTOP")) return gleaner::CopyTriggerGate::desktopLayer;
    if (contains(types, "_NET_WM_WINDOW_TYPE_DOCK")) return gleaner::CopyTriggerGate::panelLayer;
    for (const char* popup : {"_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                              "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"}) {
        if (contains(types, popup)) return gleaner::CopyTriggerGate::popupLayer;
    }
    if (contains(X11Windows::atomListProperty(display, client, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE")) {
        return gleaner::CopyTriggerGate::floatingLayer;
    }
    return gleaner::CopyTriggerGate::normalLayer;
}

// The outer window's value goes before the client's, and a window with neither counts as opaque.
// The property spans the full 32-bit range: 0x80000000 gives about 0.5, 0xFFFFFFFF gives 1.0.
double opacityOf(Display* display, X11Windows::WindowId window, X11Windows::WindowId client) {
    auto opacity = X11Windows::cardinalProperty(display, window, "_NET_WM_WINDOW_OPACITY");
    if (!opacity && client != window) opacity = X11Windows::cardinalProperty(display, client, "_NET_WM_WINDOW_OPACITY");
    if (!opacity) return 1.0;
    return double(*opacity) / double(0xFFFFFFFFu);
}

}  // namespace

std::unique_ptr<X11CopyTriggerGate> X11CopyTriggerGate::create(std::shared_ptr<WindowIdentityResolver> identities) {
    auto connection = X11Connection::open();
    if (!connection) return nullptr;
    return std::unique_ptr<X11CopyTriggerGate>(new X11CopyTriggerGate(std::move(connection), std::move(identities)));
}

bool X11CopyTriggerGate::takeChanges(Display* display, bool sync) {
    const Window root = DefaultRootWindow(display);
    if (!watchingRoot_) {
        watchingRoot_ = true;
        for (const char* name : {"_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_WINDOW_OPACITY", "_NET_WM_PID",
                                 "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_CLIENT_LIST_STACKING"}) {
            // `False` creates an atom no client has used yet, so a property first set later still
            // matches.
            watchedProperties_.push_back(XInternAtom(display, name, False));
        }
        // Goes to the front so that the stacking list's atom stays last: the skip below and
        // `prepare` both find it with `back()`.
        watchedProperties_.insert(watchedProperties_.begin(), XA_WM_CLASS);
        XSelectInput(display, root, SubstructureNotifyMask | PropertyChangeMask);
    }
    // A round trip: every change the server made before it is now in the queue.
    if (sync) XSync(display, False);
    // The queue is emptied even after a hit; an event left behind would count against the next
    // stack read.
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Window managers write the stacking list again on every click, mostly unchanged; a real
        // restack also reports the frames' new order, and the list is compared besides.
        if (event.type == PropertyNotify && event.xproperty.window == root &&
            event.xproperty.atom == watchedProperties_.back()) {
            continue;
        }
        // Every event that is not a property change counts, whatever window it names. A property
        // change counts only for a watched atom, so a new window title leaves the stack kept.
        if (event.type != PropertyNotify || std::find(watchedProperties_.begin(), watchedProperties_.end(),
                                                      event.xproperty.atom) != watchedProperties_.end()) {
            changed = true;
        }
    }
    return changed;
}

// `XSelectInput` replaces this connection's mask on the window. Calling it on the root would drop
// the substructure events `takeChanges` relies on.
void X11CopyTriggerGate::watch(Display* display, X11Windows::WindowId window) {
    XSelectInput(display, window, PropertyChangeMask);
}

void X11CopyTriggerGate::prepare() {
    const auto lock = connection_->lock();
    // Only a kept stack is confirmed by the list alone.
    if (!stack_ || !watchingRoot_ || prepared_) return;
    Display* display = connection_->display();
    xcb_connection_t* connection = XGetXCBConnection(display);
    // Sent through XCB because Xlib's property call would block for the reply. The length is in
    // 32-bit units, so up to 65536 window ids fit.
    const auto cookie = xcb_get_property(connection, 0, static_cast<xcb_window_t>(DefaultRootWindow(display)),
                                         static_cast<xcb_atom_t>(watchedProperties_.back()), XCB_ATOM_WINDOW, 0,
                                         1 << 16);
    xcb_flush(connection);
    // The sequence number is enough to rebuild the cookie later. While it is set, further calls
    // return early, so at most one request is outstanding.
    prepared_ = cookie.sequence;
    preparedAt_ = std::chrono::steady_clock::now();
}

std::optional<std::vector<X11Windows::WindowId>> X11CopyTriggerGate::takePrepared(Display* display) {
    if (!prepared_) return std::nullopt;
    const xcb_get_property_cookie_t cookie{*prepared_};
    // Cleared first, since a cookie's reply can be fetched only once. The reply is fetched even
    // when too old to use, so it does not stay queued in XCB.
    prepared_.reset();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(XGetXCBConnection(display), cookie, nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::vector<X11Windows::WindowId>> order;
    // A list asked for long before stands for nothing now.
    if (std::chrono::steady_clock::now() - preparedAt_ <= preparedLife) {
        // From here an absent or mistyped property gives an empty list, which is still an answer;
        // `nullopt` makes the caller ask the server itself.
        order.emplace();
        if (reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            const auto* windows = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: 12 bytes are 3 windows.
            const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
            order->assign(windows, windows + count);
        }
    }
    std::free(reply);
    return order;
}

std::vector<gleaner::OnScreenWindowInfo> X11CopyTriggerGate::systemWindows() {
    const auto lock = connection_->lock();
    Display* display = connection_->display();
    auto prepared = takePrepared(display);
    if (stack_ && watchingRoot_) {
        // The stacking list's reply comes after the events of every change before it: the one
        // round trip reads the list and confirms the kept stack (asked for ahead by `prepare`).
        const auto order = prepared ? std::move(*prepared) : X11Windows::clientListStacking(display);
        // `takeChanges` stands first so that the queue is drained whether or not the lists match.
        if (!takeChanges(display, false) && order == stackOrder_) return *stack_;
        stack_.reset();
    }
    // Clears what was queued before the read, so that the last `takeChanges` below reports only
    // changes made during it. The first call also selects the root's events.
    takeChanges(display, true);
    const auto managed = X11Windows::clientListStacking(display);
    std::vector<gleaner::OnScreenWindowInfo> windows;
    for (const auto& top : X11Windows::topLevelsFromTop(display)) {
        if (!top.viewable) continue;
        // An override-redirect window is its own client; a frame holds the managed window.
        const auto client = top.overrideRedirect ? std::optional(top.window)
                                                 : X11Windows::clientOf(display, top.window, managed);
        if (!client) continue;
        // Watched before they are read: a change after the read empties the kept stack.
        watch(display, top.window);
        if (*client != top.window) watch(display, *client);
        XSync(display, False);
        const auto app = identities_->applicationOfLocked(display, *client);
        gleaner::OnScreenWindowInfo info;
        // 0 stands for an owner that could not be identified.
        info.ownerPID = app ? app->processIdentifier : 0;
        info.ownerBundleID = app ? app->bundleIdentifier : std::nullopt;
        info.layer = top.overrideRedirect ? gleaner::CopyTriggerGate::popupLayer : layerOf(display, *client);
        info.frame = top.frame;
        info.alpha = opacityOf(display, top.window, *client);
        windows.push_back(std::move(info));
    }
    // Changes made while it was read are already queued: then it is read again next time.
    if (!takeChanges(display, true)) {
        // Kept together with the list it was read with, as the two are only valid as a pair. After
        // a disturbed read `stack_` stays empty and the next call reads again.
        stack_ = windows;
        stackOrder_ = managed;
    }
    return windows;
}

bool X11CopyTriggerGate::isForeignOverlayPresent(core::Point point) {
    std::optional<pid_t> frontmost;
    {
        const auto lock = connection_->lock();
        Display* display = connection_->display();
        if (const auto active = X11Windows::activeWindow(display)) frontmost = X11Windows::processOf(display, *active);
    }
    return foreignOverlayAt(point, frontmost);
}

bool X11CopyTriggerGate::isForeignOverlayPresent(core::Point point, pid_t frontmost) {
    // A process id of 0 or below becomes no value, so it is not taken for a real front process.
    return foreignOverlayAt(point, frontmost > 0 ? std::optional(frontmost) : std::nullopt);
}

// The lock for the screen bounds ends with its block, before `systemWindows` takes the same lock.
bool X11CopyTriggerGate::foreignOverlayAt(core::Point point, std::optional<pid_t> frontmost) {
    core::Rect screen;
    {
        const auto lock = connection_->lock();
        screen = X11Windows::screenBounds(connection_->display());
    }
    // A point outside the screen bounds passes on no display rectangle.
    const auto display = gleaner::CopyTriggerGate::contains(screen, point) ? std::optional(screen) : std::nullopt;
    const auto windows = systemWindows();
    const pid_t self = ::getpid();
    if (!gleaner::CopyTriggerGate::isForeignOverlay(windows, point, frontmost, self, display)) return false;
    gleaner::GleanerLogging::log(gleaner::CopyTriggerGate::suppressionMessage(windows, point, frontmost.value_or(0), self));
    return true;
}

}  // namespace app
