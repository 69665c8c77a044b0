/*
 * Builds the list of applications the user can choose from by reading desktop entry files folder
 * by folder. The folder order is the precedence: the first readable entry with a given id claims
 * it, whether or not it is listed itself. The surviving entries are sorted by name and published,
 * with the loading flag raised for the duration of the scan. The folders are fixed at
 * construction, so later changes to the environment have no effect on a rescan.
 */
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Core/Log.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Apps/DesktopEntry.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

fs::path environmentFolder(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // Only absolute paths are taken; a relative or empty value falls back as if the variable were
    // unset.
    if (value && *value == '/') return value;
    return fallback;
}

}  // namespace

// An empty list of folders is not the same as none: it is kept, and the scan then finds nothing.
InstalledAppsScanner::InstalledAppsScanner(std::optional<std::vector<fs::path>> searchDirectories,
                                           std::string messagesLocale)
    : searchDirectories_(searchDirectories ? std::move(*searchDirectories) : defaultSearchDirectories()),
      messagesLocale_(std::move(messagesLocale)) {}

std::string InstalledAppsScanner::currentLocale() { return DesktopEntry::currentMessagesLocale(); }

std::vector<fs::path> InstalledAppsScanner::defaultSearchDirectories() {
    const auto home = core::files::homeDirectory();
    std::vector<fs::path> dataFolders = {environmentFolder("XDG_DATA_HOME", home / ".local/share")};
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (const auto& dir : core::text::split(dirs, ':')) {
        if (!dir.empty() && dir.front() == '/') dataFolders.emplace_back(dir);
    }
    dataFolders.push_back(home / ".local/share/flatpak/exports/share");
    dataFolders.emplace_back("/var/lib/flatpak/exports/share");
    std::vector<fs::path> folders;
    std::set<fs::path> seen;
    for (const auto& data : dataFolders) {
        // Normalising makes different spellings of a folder equal, so "/usr//share" and
        // "/usr/share" yield one entry. It works on the text alone and does not resolve links.
        auto folder = (data / "applications").lexically_normal();
        if (seen.insert(folder).second) folders.push_back(std::move(folder));
    }
    if (fs::path snap = "/var/lib/snapd/desktop/applications"; seen.insert(snap).second) folders.push_back(snap);
    return folders;
}

std::vector<InstalledAppInfo> InstalledAppsScanner::scanInstalledApps() {
    isLoading_.set(true);
    std::set<std::string> seen;
    std::vector<InstalledAppInfo> apps;
    for (const auto& folder : searchDirectories_) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // A missing or unreadable folder is normal here, for example without Flatpak or Snap, and
        // must not stop the others.
        if (ec) {
            core::Log::settings().debug("Could not read installed-apps directory {}", folder);
            continue;
        }
        for (const auto& item : it) {
            const auto fileName = item.path().filename().string();
            if (fileName.starts_with('.') || !fileName.ends_with(kDesktopSuffix) ||
                fileName.size() == kDesktopSuffix.size()) {
                continue;
            }
            const auto entry = DesktopEntry::read(item.path());
            // An entry that cannot be read or parsed does not claim its id, so a good one in a
            // later folder can still be listed.
            if (!entry) continue;
            const auto identifier = fileName.substr(0, fileName.size() - kDesktopSuffix.size());
            // A hidden entry still claims its id: it hides the same application further down.
            if (!seen.insert(identifier).second) continue;
            // A missing Type also differs from "Application" and leaves the entry out.
            if (entry->value("Type") != "Application" || entry->boolean("Hidden") || entry->boolean("NoDisplay")) {
                continue;
            }
            auto name = entry->localizedValue("Name", messagesLocale_);
            if (!name || core::text::isBlank(*name)) name = identifier;
            apps.push_back({std::move(*name), identifier, item.path().string()});
        }
    }
    std::vector<std::string> names;
    names.reserve(apps.size());
    for (const auto& app : apps) names.push_back(app.name);
    const auto order = core::text::localizedOrder(names, false);
    std::vector<InstalledAppInfo> sorted;
    sorted.reserve(apps.size());
    // `order` holds positions in `apps`. Each may occur only once, because the move empties the
    // element.
    for (const auto index : order) sorted.push_back(std::move(apps[index]));
    // The list is published before the loading flag drops, so an observer waiting for the flag
    // finds the new list.
    installedApps_.set(sorted);
    isLoading_.set(false);
    return sorted;
}

}  // namespace app
