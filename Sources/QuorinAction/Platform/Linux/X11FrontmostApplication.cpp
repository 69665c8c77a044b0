/*
 * Finds the application the user works in by reading the active window's X properties one by one.
 * Having no X11 connection or no active window gives nullopt, while a window of this process gives
 * a present but empty value, so the two cases stay distinct.
 */
#include "QuorinAction/Platform/Linux/X11FrontmostApplication.hpp"

#include <QGuiApplication>

#include <unistd.h>

#include "QuorinAction/Platform/Linux/X11Windows.hpp"

namespace app {

std::optional<RunningApplication> X11FrontmostApplication::frontmost() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    const auto window = X11Windows::activeWindow(display);
    if (!window) return std::nullopt;

    // Checked before the names are read, so one of our own windows does not report its WM_CLASS as
    // an identifier.
    if (const auto pid = X11Windows::cardinalProperty(display, *window, "_NET_WM_PID");
        pid && *pid == static_cast<std::uint32_t>(::getpid())) {
        return RunningApplication{};
    }
    RunningApplication application;
    application.bundleIdentifier = X11Windows::stringProperty(display, *window, "_GTK_APPLICATION_ID").value_or("");
    if (const auto wmClass = X11Windows::wmClass(display, *window)) {
        if (application.bundleIdentifier.empty()) application.bundleIdentifier = wmClass->second;
        application.localizedName = wmClass->second;
    }
    // Docks, panels and desktops are not applications the user works in.
    if (const auto types = X11Windows::atomListProperty(display, *window, "_NET_WM_WINDOW_TYPE"); !types.empty()) {
        // Only the first type counts, since windows list theirs in order of preference; without
        // the property `isRegular` keeps its default.
        application.isRegular = types.front() == "_NET_WM_WINDOW_TYPE_NORMAL" || types.front() == "_NET_WM_WINDOW_TYPE_DIALOG";
    }
    return application;
}

}  // namespace app
