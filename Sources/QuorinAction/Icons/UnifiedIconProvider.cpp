/*
 * Builds the icon picker's catalogue by merging the symbol table's names with symbolic icon file
 * names found on disk. The constructor hands the theme folders to a worker, where build walks them
 * and entries filters, sorts and wraps the names. The finished list then comes back through the
 * delivery callback, which fills symbols_ and only then flips loaded_. The folder helpers read
 * HOME and the XDG variables from the environment, and shared uses them to choose what its single
 * instance scans.
 */
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"

#include <array>
#include <cstdlib>
#include <optional>
#include <set>

#include "Core/System/Text.hpp"
#include "QuorinAction/Icons/SymbolTable.hpp"

namespace app {

namespace {

constexpr std::array<std::string_view, 10> kLocalisedEndings = {".ar", ".hi", ".zh", ".ja", ".ko",
                                                                ".ru", ".he", ".th", ".el", ".fa"};

// Names that symbolicName returns end in "-symbolic", so during build this test can only drop
// names that came from the symbol table.
bool isLocalisedVariant(std::string_view name) {
    for (const auto ending : kLocalisedEndings) {
        if (name.ends_with(ending)) return true;
    }
    return false;
}

/// "edit-copy-symbolic" for "edit-copy-symbolic.svg" and "edit-copy-symbolic.symbolic.png";
/// nothing for any other file.
std::optional<std::string> symbolicName(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    for (const std::string_view extension : {".svg", ".png"}) {
        if (name.ends_with(extension)) {
            name.erase(name.size() - extension.size());
            break;
        }
    }
    // Matters for names like "edit-copy-symbolic.symbolic.png": the loop leaves
    // "edit-copy-symbolic.symbolic", and this cut gives the same name as the SVG, so the two later
    // merge into one entry.
    if (name.ends_with(".symbolic")) name.erase(name.size() - std::string_view(".symbolic").size());
    if (!name.ends_with("-symbolic") || name == "-symbolic") return std::nullopt;
    return name;
}

std::vector<std::filesystem::path> dataFolders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset, and with neither variable usable there is
    // simply no per-user folder.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        folders.emplace_back(dataHome);
    } else if (home && *home) {
        folders.push_back(std::filesystem::path(home) / ".local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const auto& entry : core::text::split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':')) {
        // An empty entry would become the relative path "icons" in iconBaseFolders and be searched
        // under the working directory.
        if (!entry.empty()) folders.emplace_back(entry);
    }
    return folders;
}

}  // namespace

UnifiedIconProvider::UnifiedIconProvider(std::vector<std::filesystem::path> themeFolders,
                                         std::shared_ptr<core::Workers::Launcher> launcher)
    : workers_("Icon catalogue", std::move(launcher)) {
    // The delivery writes through this, so workers_ has to stay the last member: it is then
    // destroyed before symbols_ and loaded_.
    workers_.start<std::vector<IconEntry>>(
        "Icon catalogue", [folders = std::move(themeFolders)] { return build(folders); },
        [this](std::vector<IconEntry> entries) {
            // Set before loaded_, so whoever reacts to loaded_ turning true already reads the full
            // list.
            symbols_.set(std::move(entries));
            loaded_.set(true);
        });
}

UnifiedIconProvider& UnifiedIconProvider::shared() {
    static UnifiedIconProvider provider(themeFolders({"Adwaita", "hicolor"}));
    return provider;
}

std::vector<std::filesystem::path> UnifiedIconProvider::iconBaseFolders() {
    std::vector<std::filesystem::path> bases;
    if (const char* home = std::getenv("HOME"); home && *home) bases.push_back(std::filesystem::path(home) / ".icons");
    for (const auto& folder : dataFolders()) bases.push_back(folder / "icons");
    return bases;
}

std::vector<std::filesystem::path> UnifiedIconProvider::themeFolders(const std::vector<std::string>& themeNames) {
    std::vector<std::filesystem::path> folders;
    for (const auto& base : iconBaseFolders()) {
        for (const auto& theme : themeNames) folders.push_back(base / theme);
    }
    return folders;
}

std::vector<IconEntry> UnifiedIconProvider::defaultIcons() const {
    const auto& all = symbols_.get();
    // The smaller size keeps the end iterator in range: a catalogue of 90 entries is returned
    // whole, one of 500 is cut to 160.
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), defaultCount))};
}

std::vector<IconEntry> UnifiedIconProvider::build(const std::vector<std::filesystem::path>& themeFolders) {
    std::vector<std::string> names = SymbolTable::symbols();
    for (const auto& folder : themeFolders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        const auto options = std::filesystem::directory_options::skip_permission_denied;
        // The error_code forms keep an unreadable tree from throwing; a failed step ends this
        // folder only, and the names found so far stay.
        for (std::filesystem::recursive_directory_iterator it(folder, options, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error)) continue;
            if (auto name = symbolicName(it->path())) names.push_back(std::move(*name));
        }
    }
    return entries(std::move(names));
}

std::vector<IconEntry> UnifiedIconProvider::entries(std::vector<std::string> names) {
    // std::string's ordering is plain byte order, which for UTF-8 is code-point order.
    std::set<std::string> unique;
    for (auto& name : names) {
        // The set does both the sorting and the merging, so the same icon in several sizes or
        // themes gives one entry.
        if (!isLocalisedVariant(name)) unique.insert(std::move(name));
    }
    std::vector<IconEntry> result;
    for (const auto& name : unique) result.push_back({name, name, std::string(library)});
    return result;
}

}  // namespace app
