#include "QuorinAction/Platform/Linux/X11FrontmostApplication.hpp"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

namespace app {

namespace {
// One property as bytes; empty when absent.
std::string property(Display* display, Window window, const char* name, Atom type, unsigned long maxItems = 1024) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return {};
    if (XGetWindowProperty(display, window, atom, 0, static_cast<long>(maxItems), False, type, &actualType, &format,
                           &items, &after, &data) != Success ||
        !data) {
        return {};
    }
    std::string bytes;
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    bytes.assign(reinterpret_cast<const char*>(data), items * unit);
    XFree(data);
    return bytes;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name, Atom type) {
    const auto bytes = property(display, window, name, type, 1);
    if (bytes.size() < sizeof(long)) return std::nullopt;
    unsigned long value = 0;
    std::memcpy(&value, bytes.data(), sizeof(long));
    return value;
}
}  // namespace

std::optional<RunningApplication> X11FrontmostApplication::frontmost() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    const auto active = cardinal(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == 0) return std::nullopt;
    const Window window = *active;

    RunningApplication application;
    if (const auto pid = cardinal(display, window, "_NET_WM_PID", XA_CARDINAL); pid && *pid == static_cast<unsigned long>(::getpid())) {
        return RunningApplication{};
    }
    application.bundleIdentifier = property(display, window, "_GTK_APPLICATION_ID", AnyPropertyType);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (application.bundleIdentifier.empty() && hint.res_class) application.bundleIdentifier = hint.res_class;
        if (hint.res_class) application.localizedName = std::string(hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    // Docks, panels and desktops are not applications the user works in.
    const auto type = cardinal(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (type) {
        const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", True);
        const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", True);
        application.isRegular = *type == normal || *type == dialog;
    }
    return application;
}

}  // namespace app
