/*
 * Asks the window manager, by client messages sent to the root window, to move a window to the
 * current desktop and to activate it. The helpers look up atoms, read a single number from a
 * property and send one message; the public function chains them. It returns without effect when
 * Qt does not run on xcb or the widget has no native window yet. Nothing waits for the window
 * manager to comply.
 */
#include "QuorinAction/Platform/Linux/Qt/X11WindowRaise.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace app {

namespace {

// Each call is a round trip to the X server. A name not yet known there is created, and a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t raiseAtom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

// Empty when the property is missing, has another type or holds fewer than 4 bytes.
std::optional<std::uint32_t> raiseCardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    auto cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    auto* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<std::uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
        // The value lies inside the reply, so it is copied out before the reply is freed.
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
}

void raiseMessage(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::uint32_t first, std::uint32_t second) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void X11WindowRaise::bringToCurrentWorkspaceAndActivate(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.windowHandle()) return;
    xcb_connection_t* connection = x11->connection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const xcb_window_t root = screen->root;
    // A window left on another workspace comes to the one the user is on.
    const auto current = raiseCardinal(connection, root, raiseAtom(connection, "_NET_CURRENT_DESKTOP"));
    const auto desktopAtom = raiseAtom(connection, "_NET_WM_DESKTOP");
    const auto on = raiseCardinal(connection, id, desktopAtom);
    // 0xFFFFFFFF means "on all desktops", which needs no move. A window on desktop 3 while the
    // user is on 1 is sent 1. If either number is unknown, the move is skipped and only the
    // activation is asked for.
    if (current && on && *on != *current && *on != 0xFFFFFFFFu) {
        raiseMessage(connection, root, id, desktopAtom, *current, 2);
    }
    // Source 2 (a pager): asked for by the user, whatever the last input time Qt knows.
    raiseMessage(connection, root, id, raiseAtom(connection, "_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
    // xcb only buffers requests; without the flush they could wait until some later traffic.
    xcb_flush(connection);
}

}  // namespace app
