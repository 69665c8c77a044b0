/*
 * Fetches the desktop's XSETTINGS over Qt's own X11 connection: it finds the window owning the
 * settings selection of screen 0, reads that window's property and has the bytes parsed. Each step
 * waits for the server's reply, and a failed one gives no settings.
 */
#include "QuorinAction/UI/Popup/Views/XSettingsReader.hpp"

#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace app {

namespace {

// Creates the atom if the server lacks it, so XCB_ATOM_NONE here means the request failed.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const auto found = reply->atom;
    std::free(reply);
    return found;
}

}  // namespace

std::optional<XSettingsData> XSettingsReader::read() {
    auto* application = qGuiApp;
    if (!application) return std::nullopt;
    // Null when Qt runs on another platform, such as Wayland.
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    // Errors come back in the replies (which are then null): a vanished owner costs nothing.
    const xcb_atom_t selection = atom(connection, "_XSETTINGS_S0");
    const xcb_atom_t property = atom(connection, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return std::nullopt;
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return std::nullopt;
    const xcb_window_t window = owner->owner;
    std::free(owner);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    // A settings list is a few kilobytes; 64 KiB bounds what a faulty manager can hand over.
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, property, 0, 64 * 1024 / 4), nullptr);
    // The requested length counts four-byte units: 16384 of them make 64 KiB, and a longer
    // property arrives cut there.
    if (!reply) return std::nullopt;
    std::optional<XSettingsData> data;
    // A missing property still gets a reply, with format 0, and leaves data empty.
    if (reply->format == 8) {
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        data = XSettingsData::parse({bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply))});
    }
    // Freed only after parsing, since bytes points into the reply.
    std::free(reply);
    return data;
}

}  // namespace app
