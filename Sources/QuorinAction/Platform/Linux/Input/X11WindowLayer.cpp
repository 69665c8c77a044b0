/*
 * Marks windows as floating, limits where they take input and tracks whether a compositor is
 * running. The constructor gives the event thread two callbacks: a set-up step that selects owner
 * changes and reads the present owner, and an event step that turns each change into a job for the
 * main queue, where the published value is updated. Window requests go out over the same
 * connection.
 */
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/System/MainQueue.hpp"

namespace app {

namespace {

/// The selection a compositing manager of the default screen owns (EWMH).
Atom compositorSelection(Display* display) {
    // Screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, name.c_str(), False);
}

// XFixes expects a client to state its version before it makes other requests of the extension.
// The event base is the offset the server gave to XFixes events, and the event callback needs it
// to recognise them.
bool initFixes(Display* display, int* eventBase) {
    int errorBase = 0, major = 5, minor = 0;
    return XFixesQueryExtension(display, eventBase, &errorBase) && XFixesQueryVersion(display, &major, &minor);
}

/// A state the window manager reads when it maps the window: the atoms already asked for, with
/// `added` put in.
void addInitialStates(Display* display, Window window, Atom property, const std::vector<Atom>& added) {
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 32) {
            // Xlib returns format 32 data as an array of longs, the size of an Atom, even where a
            // long has 64 bits.
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    for (const Atom atom : added) {
        // Atoms already present are not repeated: a window that has above and is given sticky and
        // above ends with above, sticky.
        if (std::find(states.begin(), states.end(), atom) == states.end()) states.push_back(atom);
    }
    // Replaces the whole property, which is why the existing atoms had to be read first.
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void sendToWindowManager(Display* display, Window window, Atom message, long a, long b, long c, long d) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = d;
    // EWMH requests go to the root window with both substructure masks, since that is where the
    // window manager listens.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void makeFloatingOn(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    // The EWMH value for all desktops. It is an unsigned long because Xlib reads format 32
    // property data as longs.
    constexpr unsigned long allDesktops = 0xFFFFFFFFul;
    if (attributes.map_state == IsUnmapped) {
        // Before mapping, the client sets the properties itself (EWMH).
        addInitialStates(display, window, state, {sticky, above});
        XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    } else {
        // Once mapped, the window manager owns them and is asked instead; 1: an application asks.
        constexpr long add = 1, application = 1;
        // One _NET_WM_STATE message can carry two atoms, so both states are added by a single
        // request.
        sendToWindowManager(display, window, state, add, static_cast<long>(sticky), static_cast<long>(above),
                            application);
        sendToWindowManager(display, window, desktop, static_cast<long>(allDesktops), application, 0, 0);
    }
}

void setInputRegionOn(Display* display, Window window, const std::optional<std::vector<core::Rect>>& region) {
    if (!region) {
        // None removes the shape, so the whole window takes input again. An empty list is
        // different: it builds an empty region, and all input passes through the window.
        XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, None);
    } else {
        std::vector<XRectangle> rectangles;
        for (const auto& rect : *region) {
            // Rounds outwards to whole pixels so that no partly covered pixel is lost: x 10.4 with
            // width 5.2 reaches 15.6, which gives left 10, right 16 and a width of 6.
            const double left = std::floor(rect.origin.x), top = std::floor(rect.origin.y);
            const double right = std::ceil(rect.origin.x + rect.size.width);
            const double bottom = std::ceil(rect.origin.y + rect.size.height);
            // An empty or negative size must not get through, as a negative difference would not
            // fit the unsigned short below.
            if (right <= left || bottom <= top) continue;
            rectangles.push_back({static_cast<short>(left), static_cast<short>(top),
                                  static_cast<unsigned short>(right - left), static_cast<unsigned short>(bottom - top)});
        }
        const XserverRegion shape =
            XFixesCreateRegion(display, rectangles.data(), static_cast<int>(rectangles.size()));
        XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, shape);
        // The server has applied the region to the window by now and does not need ours any
        // longer.
        XFixesDestroyRegion(display, shape);
    }
}

}  // namespace

X11WindowLayer::X11WindowLayer() {
    bool first = false;
    struct Watched {
        int eventBase = 0;
        Atom selection = None;
    };
    // Shared with the event callback, which outlives this constructor and so cannot use its
    // locals. If XFixes is missing, the selection stays None and that callback ignores every
    // event.
    auto watched = std::make_shared<Watched>();
    events_ = X11EventThread::start(
        [this, &first, watched](Display* display) {
            // Without XFixes the hints still go out; no input shape or compositor is seen.
            hasFixes_ = initFixes(display, &watched->eventBase);
            if (!hasFixes_) return true;
            watched->selection = compositorSelection(display);
            // Selected before the first read, so no change falls between the two.
            XFixesSelectSelectionInput(display, DefaultRootWindow(display), watched->selection,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
            first = XGetSelectionOwner(display, watched->selection) != None;
            return true;
        },
        [weak = std::weak_ptr<X11WindowLayer*>(self_), watched](Display*, const XEvent& event) {
            if (watched->selection == None || event.type != watched->eventBase + XFixesSelectionNotify) return;
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // The connection is shared with other watchers, which may follow other selections.
            if (notify.selection != watched->selection) return;
            // A compositor that quits leaves the selection with no owner.
            const bool present = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
            // The reader thread does not touch the layer itself. The weak pointer is locked only
            // when the job runs, so a job that comes after the layer's end does nothing.
            core::MainQueue::post([weak, present] {
                if (const auto self = weak.lock()) (*self)->update(present);
            });
        });
    // Relies on the set-up step having written `first` by the time start returns.
    update(first);
}

X11WindowLayer::~X11WindowLayer() {
    // Released first, so that jobs still waiting in the main queue find no layer to update.
    self_.reset();
    events_.reset();
}

void X11WindowLayer::update(bool present) {
    // Two owner events in a row can both mean present, as when one compositor replaces another;
    // only a real change is published.
    if (compositorPresent_.get() != present) compositorPresent_.set(present);
}

void X11WindowLayer::makeFloating(WindowId window) {
    // The hints need just the connection, so this works without XFixes, unlike the input region.
    if (!events_) return;
    events_->run([window](Display* display) { makeFloatingOn(display, window); });
}

void X11WindowLayer::setInputRegion(WindowId window, const std::optional<std::vector<core::Rect>>& region) {
    if (!isAvailable()) return;
    // The region is captured by reference, which relies on run finishing the job before it
    // returns.
    events_->run([window, &region](Display* display) { setInputRegionOn(display, window, region); });
}

}  // namespace app
