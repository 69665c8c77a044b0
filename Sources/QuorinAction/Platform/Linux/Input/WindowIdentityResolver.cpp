/*
 * Turns an X window into the application it belongs to, using the window's properties, its process
 * and the desktop entries in the application folders. Answers are kept per window and go stale in
 * two ways: a folder change raises `generation_`, and an X event queues a single window to be
 * dropped. A lookup takes in both kinds of change before it trusts a kept answer. `mutex_` guards
 * entries, cache and watched windows and is taken after the connection's lock; the event handler
 * shares just `changes_`, which has a mutex of its own.
 */
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "Core/System/Text.hpp"

namespace app {
namespace {

// The carriage return is cut too, for files with CRLF line ends: " name=x \r" gives first 1 and
// last 6, so six characters, "name=x". Blank text returns early, as there is no first character to
// count from.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The application id a Flatpak sandbox records for its processes.
std::optional<std::string> flatpakApplicationId(pid_t pid) {
    // The path leads through the process's own root, so it reaches the file inside the sandbox. A
    // file that cannot be opened gives no id.
    std::ifstream info("/proc/" + std::to_string(pid) + "/root/.flatpak-info");
    if (!info) return std::nullopt;
    std::string line;
    bool inApplication = false;
    while (std::getline(info, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Each group header sets this anew, so a `name=` line in another group is not taken
            // for the id.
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
    // Only the first type listed decides, and a window that states no type counts as regular.
    const auto types = X11Windows::atomListProperty(display, window, "_NET_WM_WINDOW_TYPE");
    return types.empty() || types.front() == "_NET_WM_WINDOW_TYPE_NORMAL" ||
           types.front() == "_NET_WM_WINDOW_TYPE_DIALOG";
}

std::string withoutDesktopSuffix(std::string id) {
    // Eight is the length of ".desktop": "editor.desktop" has 14 characters and is cut to the 6 of
    // "editor".
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

// What changes an entry's answer: files added, removed, renamed or written, and folders moved.
constexpr std::uint32_t folderChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

// The descriptor does not block, which lets the drain loop end once the queue is empty. If inotify
// cannot be set up it is negative, and the methods below rescan on a miss instead of waiting for
// changes.
WindowIdentityResolver::WindowIdentityResolver(std::vector<std::filesystem::path> applicationFolders)
    : folders_(std::move(applicationFolders)), inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

WindowIdentityResolver::~WindowIdentityResolver() {
    if (watcher_) {
        // The shared connection outlives this: its other watchers need no events of these windows.
        watcher_->run([this](Display* display) {
            for (const auto window : selected_) {
                if (window != DefaultRootWindow(display)) XSelectInput(display, window, NoEventMask);
            }
        });
        // The handler holds `changes_` by its own shared pointer, so it does not depend on this
        // object's members.
        watcher_.reset();
    }
    if (inotify_ >= 0) ::close(inotify_);
}

std::optional<ApplicationEntry> WindowIdentityResolver::readEntry(const std::filesystem::path& file, std::string id) {
    auto parsed = DesktopEntry::read(file);
    if (!parsed) return std::nullopt;
    auto wmClass = parsed->value("StartupWMClass");
    // An empty class is dropped, so that it cannot count as a class the entry claims.
    if (wmClass && wmClass->empty()) wmClass.reset();
    auto name = parsed->localizedValue("Name", DesktopEntry::currentMessagesLocale());
    // An empty translation falls back to the plain Name. If that is empty as well the entry has no
    // name, and `resolve` uses the window's class instead.
    if (name && name->empty()) name = parsed->value("Name");
    if (name && name->empty()) name.reset();
    return ApplicationEntry{std::move(id), std::move(name), std::move(wmClass)};
}

std::optional<std::string> WindowIdentityResolver::localizedName(const ApplicationEntry& entry) {
    return entry.localizedName;
}

void WindowIdentityResolver::scan() {
    // This invalidates the pointers that `entry` and `entryForWMClass` handed out, so callers hold
    // `mutex_` for as long as they use one.
    entries_.clear();
    missingFolders_.clear();
    for (const auto& folder : folders_) {
        std::error_code error;
        // Watched before it is read, so no change made while reading goes unseen.
        if (!std::filesystem::is_directory(folder, error)) {
            // A folder that does not exist cannot be watched, so it is remembered and
            // `takeFolderChanges` looks for it by name.
            missingFolders_.push_back(folder);
            continue;
        }
        watchFolder(folder);
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(error)) {
                // An inotify watch does not cover subfolders, so each gets its own. The iterator
                // descends at its next increment, when the watch is already in place.
                watchFolder(it->path());
                continue;
            }
            if (!it->is_regular_file(error) || it->path().extension() != ".desktop") continue;
            // The id comes from the path below the folder with slashes turned into dashes:
            // "tools/editor.desktop" becomes "tools-editor".
            auto relative = it->path().lexically_relative(folder).string();
            for (auto& c : relative) {
                if (c == '/') c = '-';
            }
            auto id = withoutDesktopSuffix(relative);
            // Earlier folders take precedence.
            if (entries_.contains(id)) continue;
            // A file that cannot be read as an entry leaves its id free, so a later folder can
            // still supply it.
            if (auto entry = readEntry(it->path(), id)) entries_.emplace(id, std::move(*entry));
        }
    }
    scanned_ = true;
}

void WindowIdentityResolver::watchFolder(const std::filesystem::path& folder) {
    // Adding a folder that is already watched updates the existing watch, so repeated scans do not
    // pile them up.
    if (inotify_ >= 0) inotify_add_watch(inotify_, folder.c_str(), folderChanges);
}

void WindowIdentityResolver::takeFolderChanges() {
    if (inotify_ < 0) return;
    bool changed = false;
    // The events are read and thrown away: one of them is enough to make all entries stale,
    // whichever file it names.
    alignas(inotify_event) char events[4096];
    while (::read(inotify_, events, sizeof events) > 0) changed = true;
    std::error_code error;
    changed = changed || std::any_of(missingFolders_.begin(), missingFolders_.end(),
                                     [&](const auto& folder) { return std::filesystem::exists(folder, error); });
    if (!changed) return;
    // Every answer read before now is recomputed when next asked for.
    ++generation_;
    // The folders are not read here but when an entry is next asked for, so a burst of changes
    // costs one scan.
    scanned_ = false;
}

std::uint64_t WindowIdentityResolver::generation() {
    const std::scoped_lock lock(mutex_);
    // Counts of their own, so the answers kept here are not dropped with them.
    if (inotify_ < 0) return (std::uint64_t{1} << 63) | ++unwatchedCalls_;
    takeFolderChanges();
    return generation_;
}

// Needs `mutex_` held. The pointer is good until the next scan, which may come with the next
// lookup.
const ApplicationEntry* WindowIdentityResolver::entry(const std::string& id) {
    takeFolderChanges();
    if (!scanned_) scan();
    auto found = entries_.find(id);
    // Watched folders have no entry until they say so; unwatched ones are read again.
    if (found == entries_.end() && inotify_ < 0) {
        scan();
        found = entries_.find(id);
    }
    return found == entries_.end() ? nullptr : &found->second;
}

const ApplicationEntry* WindowIdentityResolver::entryForWMClass(const std::string& wmClass) {
    takeFolderChanges();
    if (!scanned_) scan();
    // With inotify a single pass is enough, as the entries are current. Without it a miss leads to
    // one rescan and a second pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [id, candidate] : entries_) {
            if (candidate.startupWMClass && *candidate.startupWMClass == wmClass) return &candidate;
        }
        if (attempt == 0 && inotify_ >= 0) break;
        if (attempt == 0) scan();
    }
    return nullptr;
}

bool WindowIdentityResolver::takeWindowChanges() {
    if (!watcher_) return false;
    // A round trip: every change the server made before now has been handed to the handler.
    watcher_->sync();
    std::vector<std::pair<X11Windows::WindowId, bool>> changed;
    {
        // Held just for the swap, so the event handler is not kept waiting while the cache is
        // updated.
        const std::scoped_lock lock(changes_->mutex);
        changed.swap(changes_->windows);
    }
    for (const auto& [window, destroyed] : changed) {
        cache_.erase(window);
        // A destroyed window also leaves the watched set, so no event mask is later cleared on a
        // window that is gone. After a mere property change the window stays watched.
        if (destroyed) selected_.erase(window);
    }
    return true;
}

std::vector<unsigned long> WindowIdentityResolver::namingProperties(Display* display) {
    std::vector<unsigned long> atoms;
    for (const char* name : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE"}) {
        // False makes the server create a missing atom, so the comparison also works for a
        // property that first appears later.
        atoms.push_back(XInternAtom(display, name, False));
    }
    atoms.push_back(XA_WM_CLASS);
    return atoms;
}

bool WindowIdentityResolver::watchWindow(X11Windows::WindowId window) {
    // The start is tried once. If it fails there is no watcher from then on, and each lookup
    // resolves its window anew.
    if (!watcherTried_) {
        watcherTried_ = true;
        watcher_ = X11EventThread::start(
            [changes = changes_](Display* display) {
                changes->properties = namingProperties(display);
                return true;
            },
            [changes = changes_](Display*, const XEvent& event) {
                X11Windows::WindowId changed = 0;
                const bool destroyed = event.type == DestroyNotify;
                if (destroyed) {
                    changed = event.xdestroywindow.window;
                } else if (event.type == PropertyNotify &&
                           std::find(changes->properties.begin(), changes->properties.end(), event.xproperty.atom) !=
                               changes->properties.end()) {
                    changed = event.xproperty.window;
                } else {
                    return;
                }
                const std::scoped_lock lock(changes->mutex);
                changes->windows.emplace_back(changed, destroyed);
            });
    }
    if (!watcher_) return false;
    // In effect before the caller reads the window, so a change made after the read is seen. A
    // window already gone would report no destruction, and its number goes to the next client's
    // windows: its answer is not kept.
    bool alive = false;
    watcher_->run([&](Display* display) {
        constexpr long mask = StructureNotifyMask | PropertyChangeMask;
        if (window == DefaultRootWindow(display)) {
            // Other watchers on the shared connection ask for the root's events too; the root
            // never goes away.
            X11EventThread::addEvents(display, window, mask);
            alive = true;
        } else {
            alive = X11Windows::watch(display, window, mask);
        }
    });
    if (alive) selected_.insert(window);
    return alive;
}

// Needs the connection's lock held. `mutex_` is released before `resolve`, which takes it itself.
std::optional<core::RunningApplication> WindowIdentityResolver::applicationOfLocked(Display* display,
                                                                                       X11Windows::WindowId window) {
    std::uint64_t generation = 0;
    bool watched = false;
    {
        const std::scoped_lock lock(mutex_);
        takeFolderChanges();
        takeWindowChanges();
        if (const auto* cached = cache_.find(window); cached && cached->generation == generation_) {
            return cached->answer;
        }
        // Noted before resolving, so a folder change in between makes the answer stale. If 4 is
        // noted and the count rises to 5 meanwhile, the answer is stored under 4 and the next
        // lookup resolves again.
        generation = generation_;
        watched = watchWindow(window);
    }
    auto answer = resolve(display, window);
    // No event would report a change to an unwatched window, so its answer is returned but not
    // kept.
    if (!watched) return answer;
    const std::scoped_lock lock(mutex_);
    // Storing may push out another window, whose events are then switched off and which leaves the
    // watched set.
    cache_.put(window, Cached{answer, generation}, [this](X11Windows::WindowId dropped) {
        watcher_->run([dropped](Display* shared) {
            // The root's events are other watchers' too.
            if (dropped != DefaultRootWindow(shared)) XSelectInput(shared, dropped, NoEventMask);
        });
        selected_.erase(dropped);
    });
    return answer;
}

// The sources of the id are tried in order: the GTK property, the KDE property, the Flatpak file
// of the process and last the window class. The first that is not empty wins.
std::optional<core::RunningApplication> WindowIdentityResolver::resolve(Display* display, X11Windows::WindowId window) {
    const auto pid = X11Windows::processOf(display, window);
    std::optional<std::string> id = X11Windows::stringProperty(display, window, "_GTK_APPLICATION_ID");
    if (!id || id->empty()) {
        id = X11Windows::stringProperty(display, window, "_KDE_NET_WM_DESKTOP_FILE");
        if (id) id = withoutDesktopSuffix(*id);
    }
    if ((!id || id->empty()) && pid) id = flatpakApplicationId(*pid);
    const auto wmClass = X11Windows::wmClass(display, window);

    const std::scoped_lock lock(mutex_);
    const ApplicationEntry* found = nullptr;
    if (id && !id->empty()) {
        // An id without an entry is kept as it is; the class is not searched for another entry and
        // can at most supply the name.
        found = entry(*id);
    } else if (wmClass && !wmClass->second.empty()) {
        found = entryForWMClass(wmClass->second);
        // A class that no entry claims becomes the id in lower case, so "Editor" gives "editor".
        id = found ? found->id : core::text::lowercasedRoot(wmClass->second);
    }
    if (!id || id->empty()) {
        // With neither an id nor a process there is nothing to identify the window by. A process
        // alone still gives an application, without id or name.
        if (!pid) return std::nullopt;
        return core::RunningApplication{*pid, std::nullopt, std::nullopt, window, isRegular(display, window)};
    }
    std::optional<std::string> name = found ? localizedName(*found) : std::nullopt;
    if (!name && wmClass && !wmClass->second.empty()) name = wmClass->second;
    // Here an id is known, so a window that states no process is still reported, with 0 as its
    // process.
    return core::RunningApplication{pid.value_or(0), id, name, window, isRegular(display, window)};
}

std::optional<core::RunningApplication> WindowIdentityResolver::applicationOf(X11Connection& connection,
                                                                                 X11Windows::WindowId window) {
    const auto lock = connection.lock();
    return applicationOfLocked(connection.display(), window);
}

std::optional<core::RunningApplication> WindowIdentityResolver::frontmostApplication(X11Connection& connection) {
    // Taken before the active window is read and held through the lookup, as `applicationOfLocked`
    // requires.
    const auto lock = connection.lock();
    const auto window = X11Windows::activeWindow(connection.display());
    if (!window) return std::nullopt;
    return applicationOfLocked(connection.display(), *window);
}

}  // namespace app
