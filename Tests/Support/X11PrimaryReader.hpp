#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

/// Reads the PRIMARY selection's text as its owner converts it, on a connection of its own.
/// Blocking, bounded by `timeout`; one reader per thread. An owner always answers a conversion,
/// so the bound only shows when something is broken: it leaves a loaded machine's owner (a
/// toolkit fixture under a parallel test run) the seconds it may need.
class X11PrimaryReader {
public:
    X11PrimaryReader() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        primary_ = XA_PRIMARY;
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        property_ = XInternAtom(display_, "VELLOQ_TEST_PRIMARY", False);
    }
    ~X11PrimaryReader() {
        if (display_) XCloseDisplay(display_);
    }
    X11PrimaryReader(const X11PrimaryReader&) = delete;
    X11PrimaryReader& operator=(const X11PrimaryReader&) = delete;

    std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        if (!display_ || XGetSelectionOwner(display_, primary_) == None) return std::nullopt;
        XConvertSelection(display_, primary_, utf8_, property_, window_, CurrentTime);
        XFlush(display_);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionNotify) continue;
                if (event.xselection.property == None) return std::nullopt;
                return takeProperty();
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> takeProperty() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success ||
            !data) {
            return std::nullopt;
        }
        std::string text(reinterpret_cast<char*>(data), count);
        XFree(data);
        return text;
    }

    Display* display_ = nullptr;
    Window window_ = None;
    Atom primary_ = None;
    Atom utf8_ = None;
    Atom property_ = None;
};

}  // namespace testsupport
