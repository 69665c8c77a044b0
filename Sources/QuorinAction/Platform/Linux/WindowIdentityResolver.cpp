#include "QuorinAction/Platform/Linux/WindowIdentityResolver.hpp"

#include <cstdlib>
#include <fstream>

#include "Core/System/Text.hpp"

namespace app {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The application id a Flatpak sandbox records for its processes.
std::optional<std::string> flatpakApplicationId(pid_t pid) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/root/.flatpak-info");
    if (!info) return std::nullopt;
    std::string line;
    bool inApplication = false;
    while (std::getline(info, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            inApplication = line == "[Application]";
        } else if (inApplication && line.starts_with("name=")) {
            auto id = trimmed(line.substr(5));
            if (!id.empty()) return id;
        }
    }
    return std::nullopt;
}

std::string withoutDesktopSuffix(std::string id) {
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

}  // namespace

WindowIdentityResolver::WindowIdentityResolver(std::vector<std::filesystem::path> applicationFolders)
    : folders_(std::move(applicationFolders)) {}

std::vector<std::filesystem::path> WindowIdentityResolver::defaultApplicationFolders() {
    std::vector<std::filesystem::path> folders;
    if (const auto dataHome = environment("XDG_DATA_HOME")) {
        folders.emplace_back(std::filesystem::path(*dataHome) / "applications");
    } else if (const auto home = environment("HOME")) {
        folders.emplace_back(std::filesystem::path(*home) / ".local/share/applications");
    }
    const std::string dirs = environment("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) folders.emplace_back(std::filesystem::path(dirs.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    return folders;
}

std::optional<DesktopEntry> WindowIdentityResolver::readEntry(const std::filesystem::path& file, std::string id) {
    std::ifstream input(file);
    if (!input) return std::nullopt;
    DesktopEntry entry{std::move(id), {}, std::nullopt};
    std::string line;
    bool inMain = false;
    while (std::getline(input, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        std::string value = trimmed(line.substr(equals + 1));
        if (key == "Name") {
            entry.names[""] = std::move(value);
        } else if (key.starts_with("Name[") && key.ends_with("]")) {
            entry.names[key.substr(5, key.size() - 6)] = std::move(value);
        } else if (key == "StartupWMClass" && !value.empty()) {
            entry.startupWMClass = std::move(value);
        }
    }
    return entry;
}

std::optional<std::string> WindowIdentityResolver::localizedName(const DesktopEntry& entry) {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const auto value = environment(variable)) {
            locale = *value;
            break;
        }
    }
    // "de_DE.UTF-8@euro" -> "de_DE"
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string> keys;
    if (!locale.empty()) {
        keys.push_back(locale);
        if (const auto language = locale.substr(0, locale.find('_')); language != locale) keys.push_back(language);
    }
    keys.emplace_back();
    for (const auto& key : keys) {
        if (const auto found = entry.names.find(key); found != entry.names.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return std::nullopt;
}

void WindowIdentityResolver::scan() {
    entries_.clear();
    for (const auto& folder : folders_) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != ".desktop") continue;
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

const DesktopEntry* WindowIdentityResolver::entry(const std::string& id) {
    if (!scanned_) scan();
    auto found = entries_.find(id);
    if (found == entries_.end()) {
        scan();
        found = entries_.find(id);
    }
    return found == entries_.end() ? nullptr : &found->second;
}

const DesktopEntry* WindowIdentityResolver::entryForWMClass(const std::string& wmClass) {
    if (!scanned_) scan();
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [id, candidate] : entries_) {
            if (candidate.startupWMClass && *candidate.startupWMClass == wmClass) return &candidate;
        }
        if (attempt == 0) scan();
    }
    return nullptr;
}

std::optional<gleaner::RunningApplication> WindowIdentityResolver::applicationOfLocked(Display* display,
                                                                                       X11Windows::WindowId window) {
    const auto pid = X11Windows::processOf(display, window);
    std::optional<std::string> id = X11Windows::stringProperty(display, window, "_GTK_APPLICATION_ID");
    if (!id || id->empty()) {
        id = X11Windows::stringProperty(display, window, "_KDE_NET_WM_DESKTOP_FILE");
        if (id) id = withoutDesktopSuffix(*id);
    }
    if ((!id || id->empty()) && pid) id = flatpakApplicationId(*pid);
    const auto wmClass = X11Windows::wmClass(display, window);

    const std::scoped_lock lock(mutex_);
    const DesktopEntry* found = nullptr;
    if (id && !id->empty()) {
        found = entry(*id);
    } else if (wmClass && !wmClass->second.empty()) {
        found = entryForWMClass(wmClass->second);
        id = found ? found->id : core::text::lowercasedRoot(wmClass->second);
    }
    if (!id || id->empty()) {
        if (!pid) return std::nullopt;
        return gleaner::RunningApplication{*pid, std::nullopt, std::nullopt};
    }
    std::optional<std::string> name = found ? localizedName(*found) : std::nullopt;
    if (!name && wmClass && !wmClass->second.empty()) name = wmClass->second;
    return gleaner::RunningApplication{pid.value_or(0), id, name};
}

std::optional<gleaner::RunningApplication> WindowIdentityResolver::applicationOf(X11Connection& connection,
                                                                                 X11Windows::WindowId window) {
    const auto lock = connection.lock();
    return applicationOfLocked(connection.display(), window);
}

std::optional<gleaner::RunningApplication> WindowIdentityResolver::frontmostApplication(X11Connection& connection) {
    const auto lock = connection.lock();
    const auto window = X11Windows::activeWindow(connection.display());
    if (!window) return std::nullopt;
    return applicationOfLocked(connection.display(), *window);
}

}  // namespace app
