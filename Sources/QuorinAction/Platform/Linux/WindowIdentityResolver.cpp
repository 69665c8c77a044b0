/*
 * Turns an X11 window into a running application with its process, id, name and whether it is a
 * regular window. An id given by the window's properties or its Flatpak sandbox comes first;
 * failing that, the window class is matched against installed desktop entries. Those entries sit
 * in an index that is filled on first use and rebuilt when a lookup misses. The connection's lock
 * is taken before `mutex_`, and new code has to keep that order to avoid a deadlock.
 */
#include "QuorinAction/Platform/Linux/WindowIdentityResolver.hpp"

#include <fstream>

#include "Core/System/Text.hpp"

namespace app {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The application id a Flatpak sandbox records for its processes.
std::optional<std::string> flatpakApplicationId(pid_t pid) {
    // `/proc/<pid>/root` shows the file system as that process sees it, so the file is found there
    // only for a sandboxed process whose root may be read.
    std::ifstream info("/proc/" + std::to_string(pid) + "/root/.flatpak-info");
    if (!info) return std::nullopt;
    std::string line;
    bool inApplication = false;
    while (std::getline(info, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Each section header sets the flag anew, so a "name=" under another section is
            // ignored.
            inApplication = line == "[Application]";
        } else if (inApplication && line.starts_with("name=")) {
            auto id = trimmed(line.substr(5));
            if (!id.empty()) return id;
        }
    }
    return std::nullopt;
}

// Docks, panels and desktops are not applications the user works in.
bool isRegular(Display* display, X11Windows::WindowId window) {
    // A window that states no type counts as regular; otherwise the first type listed decides.
    const auto types = X11Windows::atomListProperty(display, window, "_NET_WM_WINDOW_TYPE");
    return types.empty() || types.front() == "_NET_WM_WINDOW_TYPE_NORMAL" ||
           types.front() == "_NET_WM_WINDOW_TYPE_DIALOG";
}

std::string withoutDesktopSuffix(std::string id) {
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

}  // namespace

WindowIdentityResolver::WindowIdentityResolver(std::vector<std::filesystem::path> applicationFolders)
    : folders_(std::move(applicationFolders)) {}

std::optional<ApplicationEntry> WindowIdentityResolver::readEntry(const std::filesystem::path& file, std::string id) {
    auto parsed = DesktopEntry::read(file);
    if (!parsed) return std::nullopt;
    auto wmClass = parsed->value("StartupWMClass");
    // An empty class is treated as absent, so it can never be matched.
    if (wmClass && wmClass->empty()) wmClass.reset();
    return ApplicationEntry{std::move(id), std::move(*parsed), std::move(wmClass)};
}

// An empty translation falls back to the plain "Name", and an empty plain name to nothing.
std::optional<std::string> WindowIdentityResolver::localizedName(const ApplicationEntry& entry) {
    auto name = entry.file.localizedValue("Name", DesktopEntry::currentMessagesLocale());
    if (name && name->empty()) name = entry.file.value("Name");
    if (name && name->empty()) return std::nullopt;
    return name;
}

// Clearing the index invalidates each entry pointer handed out earlier.
void WindowIdentityResolver::scan() {
    entries_.clear();
    for (const auto& folder : folders_) {
        std::error_code error;
        // With the error code, a folder that is missing or unreadable ends its own loop instead of
        // throwing, and the next folder is still read.
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != ".desktop") continue;
            // The id is the path below the folder with dashes for slashes: "tools/editor.desktop"
            // becomes "tools-editor".
            auto relative = it->path().lexically_relative(folder).string();
            for (auto& c : relative) {
                if (c == '/') c = '-';
            }
            auto id = withoutDesktopSuffix(relative);
            // Earlier folders take precedence.
            if (entries_.contains(id)) continue;
            if (auto entry = readEntry(it->path(), id)) entries_.emplace(id, std::move(*entry));
        }
    }
    scanned_ = true;
}

// A miss rescans once, which finds applications installed since the last scan but walks the
// folders again for each unknown id. The result stays valid until the next scan, and the caller
// must hold `mutex_`.
const ApplicationEntry* WindowIdentityResolver::entry(const std::string& id) {
    if (!scanned_) scan();
    auto found = entries_.find(id);
    if (found == entries_.end()) {
        scan();
        found = entries_.find(id);
    }
    return found == entries_.end() ? nullptr : &found->second;
}

const ApplicationEntry* WindowIdentityResolver::entryForWMClass(const std::string& wmClass) {
    if (!scanned_) scan();
    // The first pass searches the index as it is, the second after a rescan.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [id, candidate] : entries_) {
            if (candidate.startupWMClass && *candidate.startupWMClass == wmClass) return &candidate;
        }
        if (attempt == 0) scan();
    }
    return nullptr;
}

std::optional<core::RunningApplication> WindowIdentityResolver::applicationOfLocked(Display* display,
                                                                                       X11Windows::WindowId window) {
    const auto pid = X11Windows::processOf(display, window);
    std::optional<std::string> id = X11Windows::stringProperty(display, window, "_GTK_APPLICATION_ID");
    if (!id || id->empty()) {
        id = X11Windows::stringProperty(display, window, "_KDE_NET_WM_DESKTOP_FILE");
        if (id) id = withoutDesktopSuffix(*id);
    }
    if ((!id || id->empty()) && pid) id = flatpakApplicationId(*pid);
    const auto wmClass = X11Windows::wmClass(display, window);

    // Held to the end, because `found` points into the index and a scan from another thread would
    // leave it dangling.
    const std::scoped_lock lock(mutex_);
    const ApplicationEntry* found = nullptr;
    if (id && !id->empty()) {
        // The id is kept even when no entry matches; only the name then falls back to the window
        // class.
        found = entry(*id);
    } else if (wmClass && !wmClass->second.empty()) {
        found = entryForWMClass(wmClass->second);
        // Without a matching entry the lower-cased class serves as the id, so a class "Editor"
        // gives "editor".
        id = found ? found->id : core::text::lowercasedRoot(wmClass->second);
    }
    if (!id || id->empty()) {
        // With neither an id nor a process there is nothing to identify; a process alone gives a
        // result without id and name.
        if (!pid) return std::nullopt;
        return core::RunningApplication{*pid, std::nullopt, std::nullopt, window, isRegular(display, window)};
    }
    std::optional<std::string> name = found ? localizedName(*found) : std::nullopt;
    if (!name && wmClass && !wmClass->second.empty()) name = wmClass->second;
    // A process id of 0 stands for an unknown process.
    return core::RunningApplication{pid.value_or(0), id, name, window, isRegular(display, window)};
}

std::optional<core::RunningApplication> WindowIdentityResolver::applicationOf(X11Connection& connection,
                                                                                 X11Windows::WindowId window) {
    const auto lock = connection.lock();
    return applicationOfLocked(connection.display(), window);
}

std::optional<core::RunningApplication> WindowIdentityResolver::frontmostApplication(X11Connection& connection) {
    // One lock covers both finding the active window and reading its properties, hence the call to
    // the `Locked` variant.
    const auto lock = connection.lock();
    const auto window = X11Windows::activeWindow(connection.display());
    if (!window) return std::nullopt;
    return applicationOfLocked(connection.display(), *window);
}

}  // namespace app
