#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"

namespace app {

/// One application the user can pick for a per-application rule.
struct InstalledAppInfo {
    std::string name;
    /// The desktop-file id: the entry's file name without ".desktop".
    std::string bundleIdentifier;
    /// The desktop entry file.
    std::string path;

    const std::string& id() const { return bundleIdentifier; }
    bool operator==(const InstalledAppInfo&) const = default;
};

/// Lists the installed applications from the desktop entries of the application folders, the
/// first folder winning for an id, sorted by localised name. Main thread.
class InstalledAppsScanner {
  public:
    /// Without folders, `defaultSearchDirectories()`. `messagesLocale` picks the Name[locale].
    explicit InstalledAppsScanner(std::optional<std::vector<std::filesystem::path>> searchDirectories = std::nullopt,
                                  std::string messagesLocale = currentLocale());

    /// "applications" under $XDG_DATA_HOME (default ~/.local/share), then under each of
    /// $XDG_DATA_DIRS (default /usr/local/share:/usr/share), then the Flatpak exports (user, then
    /// system) and Snap's folder; each folder once.
    static std::vector<std::filesystem::path> defaultSearchDirectories();

    const std::vector<std::filesystem::path>& searchDirectories() const { return searchDirectories_; }
    const core::Published<std::vector<InstalledAppInfo>>& installedApps() const { return installedApps_; }
    const core::Published<bool>& isLoading() const { return isLoading_; }

    /// Scans every folder afresh (top level only), publishes the list and answers it. Entries
    /// that are hidden, not shown in menus or not applications are left out, and hide an entry
    /// of the same id in a later folder.
    std::vector<InstalledAppInfo> scanInstalledApps();

  private:
    static std::string currentLocale();

    std::vector<std::filesystem::path> searchDirectories_;
    std::string messagesLocale_;
    core::Published<std::vector<InstalledAppInfo>> installedApps_;
    core::Published<bool> isLoading_{false};
};

}  // namespace app
