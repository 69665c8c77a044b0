#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace testsupport {

/// A viewable window (itself and every ancestor mapped) whose WM_CLASS instance name is
/// `instanceName`, or None; for a tray icon that means the tray embedded it.
inline Window viewableWindow(Display* display, const std::string& instanceName) {
    struct Search {
        static Window in(Display* d, Window window, const std::string& name) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) return None;
            XClassHint hint{};
            bool found = false;
            if (XGetClassHint(d, window, &hint)) {
                found = hint.res_name && name == hint.res_name;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
            if (found) return window;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, window, &root, &parent, &children, &count)) return None;
            Window match = None;
            for (unsigned i = 0; i < count && match == None; ++i) match = in(d, children[i], name);
            if (children) XFree(children);
            return match;
        }
    };
    // A window can be destroyed between being listed and being asked about (a program that was
    // just stopped): it is then not the one sought, and its BadWindow must not end the process.
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window match = None;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && match == None; ++i) match = Search::in(display, children[i], instanceName);
        if (children) XFree(children);
    }
    XSetErrorHandler(previousHandler);
    return match;
}

inline bool hasViewableWindow(Display* display, const std::string& instanceName) {
    return viewableWindow(display, instanceName) != None;
}

/// Whether a system tray (XEmbed) owns the screen's tray selection.
inline bool hasSystemTray(Display* display) {
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display, selection) != None;
}

/// Whether another client (a menu that is up) holds the keyboard. The grab is asked for an unmapped
/// window: the server answers AlreadyGrabbed when someone holds it, and otherwise refuses the
/// grab as not viewable, so the probe never takes the keyboard a menu is about to grab.
inline bool isKeyboardGrabbed(Display* display) {
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, 0, nullptr);
    const int status = XGrabKeyboard(display, probe, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XDestroyWindow(display, probe);
    XSync(display, False);
    return status == AlreadyGrabbed;
}

/// What a title bar's close button does: the window manager asks the window to close.
inline void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace testsupport
