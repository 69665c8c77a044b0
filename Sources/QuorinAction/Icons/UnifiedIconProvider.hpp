#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "Core/System/Workers.hpp"

namespace app {

/// One entry of the icon catalogue.
struct IconEntry {
    std::string id;
    std::string name;
    std::string library;

    bool operator==(const IconEntry&) const = default;
};

/// The catalogue the icon picker offers: the symbol table's names and the symbolic icon names of
/// the icon themes, read once, on a worker, and published sorted by code point. Names of
/// localised variants (ending ".ar", ".hi", ".zh", ".ja", ".ko", ".ru", ".he", ".th", ".el",
/// ".fa") are left out. `loaded` turns true once reading ends, also when nothing was found.
/// Main thread.
class UnifiedIconProvider final {
public:
    static constexpr std::string_view library = "Symbol";
    static constexpr std::size_t defaultCount = 160;

    /// Starts reading `themeFolders` (folders of icon themes, searched recursively).
    explicit UnifiedIconProvider(std::vector<std::filesystem::path> themeFolders,
                                 std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    UnifiedIconProvider(const UnifiedIconProvider&) = delete;
    UnifiedIconProvider& operator=(const UnifiedIconProvider&) = delete;

    /// Over the Adwaita and hicolor themes of the XDG data folders, made on first use.
    static UnifiedIconProvider& shared();
    /// The folders icon themes live in: ~/.icons and `icons` of each XDG data folder.
    static std::vector<std::filesystem::path> iconBaseFolders();
    /// Every `icons/<theme>` folder of the XDG data folders (and ~/.icons) for the names.
    static std::vector<std::filesystem::path> themeFolders(const std::vector<std::string>& themeNames);

    const core::Published<std::vector<IconEntry>>& sfSymbols() const { return symbols_; }
    const core::Published<bool>& sfLoaded() const { return loaded_; }
    /// The first 160 entries.
    std::vector<IconEntry> defaultIcons() const;

    /// The catalogue of table names plus the folders' symbolic icon names; what the worker runs.
    static std::vector<IconEntry> build(const std::vector<std::filesystem::path>& themeFolders);
    /// Entries of names: localised variants dropped, duplicates once, in code-point order.
    static std::vector<IconEntry> entries(std::vector<std::string> names);

private:
    core::Published<std::vector<IconEntry>> symbols_;
    core::Published<bool> loaded_{false};
    core::Workers workers_{"Icon catalogue"};
};

}  // namespace app
