#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace testsupport {

/// Whether a viewable window (itself and every ancestor mapped) whose WM_CLASS instance name is
/// `instanceName` exists on the display; for a tray icon that means the tray embedded it.
inline bool hasViewableWindow(Display* display, const std::string& instanceName) {
    struct Search {
        static bool in(Display* d, Window window, const std::string& name) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) return false;
            XClassHint hint{};
            bool found = false;
            if (XGetClassHint(d, window, &hint)) {
                found = hint.res_name && name == hint.res_name;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
            if (found) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, window, &root, &parent, &children, &count)) return false;
            for (unsigned i = 0; i < count && !found; ++i) found = in(d, children[i], name);
            if (children) XFree(children);
            return found;
        }
    };
    // A window can be destroyed between being listed and being asked about (a program that was
    // just stopped): it is then not the one sought, and its BadWindow must not end the process.
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = Search::in(display, children[i], instanceName);
        if (children) XFree(children);
    }
    XSetErrorHandler(previousHandler);
    return found;
}

/// Whether a system tray (XEmbed) owns the screen's tray selection.
inline bool hasSystemTray(Display* display) {
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display, selection) != None;
}

}  // namespace testsupport
