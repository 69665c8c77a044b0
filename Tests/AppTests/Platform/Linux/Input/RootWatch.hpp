#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

#include <X11/Xlib.h>

namespace inputtest {

/// A watch on the X watchers' shared connection of the root window's events in `mask`.
inline std::unique_ptr<app::X11EventThread> watchRoot(long mask, app::X11EventThread::Handler handler) {
    return app::X11EventThread::start(
        [mask](Display* shared) {
            app::X11EventThread::addEvents(shared, DefaultRootWindow(shared), mask);
            return true;
        },
        std::move(handler));
}

/// A watch that counts the changes of the root's property `atom` in `count`.
inline std::unique_ptr<app::X11EventThread> countRootProperty(Atom atom, std::atomic<int>& count) {
    return watchRoot(PropertyChangeMask, [&count, atom](Display*, const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.atom == atom) ++count;
    });
}

}  // namespace inputtest
