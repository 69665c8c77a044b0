#pragma once

#include <sys/types.h>

#include <filesystem>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/Selection/RunningApplication.hpp"
#include "Core/System/LruCache.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// One installed desktop entry, as far as naming an application needs it: its name in this
/// process's language, not the whole file (every entry's translations of every key would be
/// held for the application's life).
struct ApplicationEntry {
    std::string id;  // "org.gnome.TextEditor": the file's path below applications/, '/' as '-'
    std::optional<std::string> localizedName;
    std::optional<std::string> startupWMClass;
};

/// Names the application of a window: _GTK_APPLICATION_ID, then _KDE_NET_WM_DESKTOP_FILE, then a
/// Flatpak instance's application id, then the WM_CLASS class matched to an entry's
/// StartupWMClass, then the WM_CLASS class lower-cased. The display name comes from the desktop
/// entry in the user's language. Entries are read once from the XDG data folders, and again
/// when a window names one that was not there yet. The answer carries the window and whether it
/// is a regular application window.
///
/// Answers are kept per window (the least recently used dropped past `cacheCapacity`, negative
/// answers too), since every gesture asks about the same few windows: an answer is forgotten
/// when its window is destroyed or one of the properties it was read from changes (watched on the
/// shared connection of the X event watchers), and recomputed after any change in the desktop-entry folders (watched
/// with inotify). Without inotify, an id with no entry rescans the folders as it always did.
class WindowIdentityResolver {
public:
    static constexpr std::size_t cacheCapacity = 512;

    explicit WindowIdentityResolver(std::vector<std::filesystem::path> applicationFolders = InstalledAppsScanner::defaultSearchDirectories());
    ~WindowIdentityResolver();
    WindowIdentityResolver(const WindowIdentityResolver&) = delete;
    WindowIdentityResolver& operator=(const WindowIdentityResolver&) = delete;

    /// Holds the connection's lock itself.
    std::optional<core::RunningApplication> applicationOf(X11Connection& connection, X11Windows::WindowId window);
    /// The application of the active window.
    std::optional<core::RunningApplication> frontmostApplication(X11Connection& connection);
    /// The same with the lock already held.
    std::optional<core::RunningApplication> applicationOfLocked(Display* display, X11Windows::WindowId window);

    /// Counts the changes of the desktop-entry folders seen so far: an answer named with an
    /// earlier count may name another application now. Without inotify every call answers a new
    /// count, so nothing kept elsewhere outlives a call either.
    std::uint64_t generation();

    /// The properties a window's application is named by (atoms of `display`): a change to one
    /// may change the answer.
    static std::vector<unsigned long> namingProperties(Display* display);

    static std::optional<ApplicationEntry> readEntry(const std::filesystem::path& file, std::string id);
    /// The name in the user's language (LC_ALL, LC_MESSAGES, LANG), else Name.
    static std::optional<std::string> localizedName(const ApplicationEntry& entry);

private:
    struct Cached {
        std::optional<core::RunningApplication> answer;
        std::uint64_t generation = 0;  // of the folders' contents it was read with
    };

    std::optional<core::RunningApplication> resolve(Display* display, X11Windows::WindowId window);
    const ApplicationEntry* entry(const std::string& id);
    const ApplicationEntry* entryForWMClass(const std::string& wmClass);
    void scan();
    // The caller holds `mutex_` for these.
    void watchFolder(const std::filesystem::path& folder);
    void takeFolderChanges();
    bool takeWindowChanges();
    bool watchWindow(X11Windows::WindowId window);

    std::vector<std::filesystem::path> folders_;
    std::mutex mutex_;
    std::map<std::string, ApplicationEntry> entries_;
    bool scanned_ = false;
    int inotify_ = -1;
    std::vector<std::filesystem::path> missingFolders_;  // watched by their appearance
    std::uint64_t generation_ = 0;
    std::uint64_t unwatchedCalls_ = 0;
    /// Windows whose answer may have changed, as the shared reader saw them: it takes only this
    /// lock, never `mutex_`, which is held around its `sync`.
    struct WindowChanges {
        std::mutex mutex;
        std::vector<std::pair<X11Windows::WindowId, bool>> windows;  // with whether it was destroyed
        std::vector<unsigned long> properties;  // atoms an answer is read from; set before any event
    };

    core::LruCache<X11Windows::WindowId, Cached> cache_{cacheCapacity};
    std::shared_ptr<WindowChanges> changes_ = std::make_shared<WindowChanges>();
    std::unordered_set<X11Windows::WindowId> selected_;  // windows whose events this asked for
    std::unique_ptr<X11EventThread> watcher_;  // destruction and property changes of known windows
    bool watcherTried_ = false;
};

}  // namespace app
