/*
 * Opens a desktop entry with one URL by calling GIO through function pointers looked up at run
 * time, so nothing here links against GLib. `launch` turns the application id into a desktop-file
 * id, loads the table on first use, and reports every failure as false.
 */
#include "QuorinAction/Platform/Linux/Keyring/GioAppLauncher.hpp"

#include "Core/Log.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

// GLib's list node, whose layout is part of its stable ABI; one node needs no allocator.
struct GListNode {
    void* data;
    GListNode* next;
    GListNode* prev;
};
// Mirrors the field order of GLib's GError, because `launch` reads `message` directly.
struct GErrorRecord {
    unsigned domain;
    int code;
    char* message;
};

struct GioFunctions {
    void* (*newDesktopAppInfo)(const char* desktopID) = nullptr;
    int (*launchURIs)(void* appInfo, GListNode* uris, void* context, GErrorRecord** error) = nullptr;
    void (*unref)(void* object) = nullptr;
    void (*freeError)(GErrorRecord* error) = nullptr;
};

const GioFunctions& gio() {
    static const core::LoadedOnce<GioFunctions> table([] {
        core::SharedLibrary library("libgio-2.0.so.0", "Velloq.GIO", "GIO could not be loaded: ");
        GioFunctions functions;
        library.lookUp(functions.newDesktopAppInfo, "g_desktop_app_info_new");
        library.lookUp(functions.launchURIs, "g_app_info_launch_uris");
        library.lookUp(functions.unref, "g_object_unref");
        library.lookUp(functions.freeError, "g_error_free");
        // The table outlives the local `library`, so the library is kept before that object goes
        // out of scope.
        library.keep();
        return functions;
    });
    return table.get();
}

}  // namespace

bool GioAppLauncher::launch(const core::URL& url, const std::string& applicationID) {
    // A desktop-file id is a plain name; anything like a path is no id.
    if (applicationID.empty() || applicationID.find('/') != std::string::npos || applicationID.front() == '.') {
        return false;
    }
    // "firefox-esr" becomes "firefox-esr.desktop"; an id that already has the suffix is used as it
    // is.
    const std::string desktopID =
        applicationID.ends_with(".desktop") ? applicationID : applicationID + ".desktop";
    try {
        const auto& functions = gio();
        void* info = functions.newDesktopAppInfo(desktopID.c_str());
        if (!info) return false;
        // The list node points into this string's buffer, so it must live until `launchURIs`
        // returns.
        std::string uri = url.string();
        GListNode uris{uri.data(), nullptr, nullptr};
        GErrorRecord* error = nullptr;
        const bool launched = functions.launchURIs(info, &uris, nullptr, &error) != 0;
        if (!launched) {
            // The message is copied into a string here, before `freeError` releases it.
            core::Log::resultHandler().error("Could not launch {}: {}", core::pub(desktopID),
                                             std::string(error && error->message ? error->message : "unknown error"));
        }
        if (error) functions.freeError(error);
        // `newDesktopAppInfo` gave us a reference, dropped whether or not the launch worked.
        functions.unref(info);
        return launched;
    } catch (const core::Error& failure) {
        core::Log::resultHandler().error("{}", core::pub(failure.description()));
        return false;
    }
}

}  // namespace app
