#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/RunningApplication.hpp"
#include "QuorinAction/Platform/DesktopEntry.hpp"
#include "QuorinAction/Platform/InstalledAppsScanner.hpp"
#include "QuorinAction/Platform/Linux/X11Windows.hpp"

namespace app {

/// One installed desktop entry, as far as naming an application needs it.
struct ApplicationEntry {
    std::string id;  // "org.gnome.TextEditor": the file's path below applications/, '/' as '-'
    DesktopEntry file;
    std::optional<std::string> startupWMClass;
};

/// Names the application of a window: _GTK_APPLICATION_ID, then _KDE_NET_WM_DESKTOP_FILE, then a
/// Flatpak instance's application id, then the WM_CLASS class matched to an entry's
/// StartupWMClass, then the WM_CLASS class lower-cased. The display name comes from the desktop
/// entry in the user's language. Entries are read once from the XDG data folders, and again
/// when a window names one that was not there yet. The answer carries the window and whether it
/// is a regular application window.
class WindowIdentityResolver {
public:
    explicit WindowIdentityResolver(std::vector<std::filesystem::path> applicationFolders = InstalledAppsScanner::defaultSearchDirectories());

    /// Holds the connection's lock itself.
    std::optional<core::RunningApplication> applicationOf(X11Connection& connection, X11Windows::WindowId window);
    /// The application of the active window.
    std::optional<core::RunningApplication> frontmostApplication(X11Connection& connection);
    /// The same with the lock already held.
    std::optional<core::RunningApplication> applicationOfLocked(Display* display, X11Windows::WindowId window);

    static std::optional<ApplicationEntry> readEntry(const std::filesystem::path& file, std::string id);
    /// The name in the user's language (LC_ALL, LC_MESSAGES, LANG), else Name.
    static std::optional<std::string> localizedName(const ApplicationEntry& entry);

private:
    const ApplicationEntry* entry(const std::string& id);
    const ApplicationEntry* entryForWMClass(const std::string& wmClass);
    void scan();

    std::vector<std::filesystem::path> folders_;
    std::mutex mutex_;
    std::map<std::string, ApplicationEntry> entries_;
    bool scanned_ = false;
};

}  // namespace app
