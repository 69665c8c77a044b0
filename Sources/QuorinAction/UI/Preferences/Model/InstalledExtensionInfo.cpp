#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/System/Localization.hpp"

namespace app {

namespace {

bool isContainer(const core::Action& action) {
    return action.chrome().popupBehavior() == core::ActionChrome::PopupBehavior::showSubActions;
}

const core::GatedExtensionAction* gate(const core::Action& action) {
    return dynamic_cast<const core::GatedExtensionAction*>(&action);
}

std::optional<InstalledExtensionInfo> make(const std::string& packageID, const core::ActionList& actions) {
    if (actions.empty()) return std::nullopt;
    const auto container = std::find_if(actions.begin(), actions.end(), [](const auto& a) { return isContainer(*a); });
    const auto placeholder = std::find_if(actions.begin(), actions.end(), [](const auto& a) { return gate(*a) != nullptr; });
    const auto& primary = container != actions.end() ? *container : placeholder != actions.end() ? *placeholder : actions.front();

    InstalledExtensionInfo info;
    info.packageID = packageID;
    info.name = primary->title();
    const auto chrome = primary->chrome();
    if (const auto* badge = std::get_if<core::ActionChrome::Badge::ExtensionPkg>(&chrome.badge().value);
        badge && !badge->label.empty()) {
        info.name = badge->label;
    }
    info.icon = primary->icon();
    if (container != actions.end()) info.containerActionID = (*container)->id();
    for (const auto& action : actions) {
        if (container != actions.end() && action->id() == (*container)->id()) continue;
        if (gate(*action)) continue;
        info.commands.push_back(action);
    }
    if (placeholder != actions.end()) info.gatedReason = gate(**placeholder)->reason();
    return info;
}

/// Case-insensitive, with runs of digits compared by their value, as file browsers sort names.
int naturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            std::size_t ni = ei, nj = ej;
            while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni]))) ++ni;
            while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj]))) ++nj;
            if (ni - ei != nj - ej) return ni - ei < nj - ej ? -1 : 1;
            if (const auto c = a.substr(ei, ni - ei).compare(b.substr(ej, nj - ej)); c != 0) return c < 0 ? -1 : 1;
            i = ni;
            j = nj;
            continue;
        }
        const auto la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb) return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

/// The localized text with its one value put in place of "%@".
std::string withArgument(std::string text, const std::string& value) {
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

std::string InstalledExtensionInfo::uninstallActionID() const {
    if (containerActionID) return *containerActionID;
    if (!commands.empty()) return commands.front()->id();
    return packageID;
}

std::optional<std::string> InstalledExtensionInfo::packageOf(const core::Action& action) {
    const auto chrome = action.chrome();
    if (const auto* source = std::get_if<core::ActionChrome::Source::ExtensionPkg>(&chrome.source().value)) {
        return source->packageID;
    }
    return std::nullopt;
}

bool InstalledExtensionInfo::isCustomPackage(const std::string& packageID) {
    return packageID.starts_with("com.custom.") || packageID.starts_with("custom.");
}

std::vector<InstalledExtensionInfo> InstalledExtensionInfo::all(const core::ActionList& actions) {
    std::vector<std::string> order;
    std::map<std::string, core::ActionList> groups;
    for (const auto& action : actions) {
        const auto package = packageOf(*action);
        if (!package || isCustomPackage(*package)) continue;
        auto [group, added] = groups.try_emplace(*package);
        if (added) order.push_back(*package);
        group->second.push_back(action);
    }
    std::vector<InstalledExtensionInfo> result;
    for (const auto& package : order) {
        if (auto info = make(package, groups[package])) result.push_back(std::move(*info));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return naturalCompare(a.name, b.name) < 0; });
    return result;
}

std::optional<InstalledExtensionInfo> InstalledExtensionInfo::info(const std::string& packageID,
                                                                   const core::ActionList& actions) {
    core::ActionList own;
    for (const auto& action : actions) {
        if (packageOf(*action) == packageID) own.push_back(action);
    }
    return make(packageID, own);
}

std::optional<std::string> extensionGateDescription(const core::ExtensionGateReason& reason) {
    using R = core::ExtensionGateReason;
    if (const auto* newer = std::get_if<R::NeedsNewerApp>(&reason.value)) {
        return withArgument(core::L("This extension requires Velloq %@ or newer."), newer->required);
    }
    if (std::holds_alternative<R::NotEnabled>(reason.value)) {
        return core::L("New extension found in folder. Toggle on to enable.");
    }
    if (std::holds_alternative<R::FilesChanged>(reason.value)) {
        return core::L("This extension was modified externally. Toggle on to verify and re-enable.");
    }
    return std::nullopt;
}

const std::vector<std::string>& ExtensionPackageDetails::readmeNames() {
    static const std::vector<std::string> names{"README.md", "readme.md", "README.markdown", "README.txt", "README"};
    return names;
}

ExtensionPackageDetails ExtensionPackageDetails::load(const std::string& packageID,
                                                      const std::filesystem::path& extensionsFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(extensionsFolder, error);
    if (error) return empty(packageID);
    for (const auto& entry : entries) {
        if (entry.path().filename().string().starts_with(".")) continue;
        if (!entry.is_directory(error) || error) continue;
        const auto manifestFile = core::ExtensionManifestStore::manifestFileURL(entry.path());
        if (!manifestFile) continue;
        auto manifest = core::ExtensionManifestStore::readManifest(*manifestFile);
        if (!manifest || manifest->identifier != packageID) continue;
        ExtensionPackageDetails details{packageID, std::move(manifest), entry.path(), std::nullopt};
        for (const auto& name : readmeNames()) {
            if (fs::exists(entry.path() / name, error)) {
                details.readme = entry.path() / name;
                break;
            }
        }
        return details;
    }
    return empty(packageID);
}

std::optional<std::string> ExtensionPackageDetails::byline() const {
    if (!manifest) return std::nullopt;
    std::vector<std::string> parts;
    if (manifest->version && !manifest->version->empty()) parts.push_back(withArgument(core::L("Version %@"), *manifest->version));
    if (manifest->author && !manifest->author->empty()) parts.push_back(*manifest->author);
    if (parts.empty()) return std::nullopt;
    return parts.size() == 1 ? parts[0] : parts[0] + " \u00B7 " + parts[1];
}

std::optional<std::string> ExtensionPackageDetails::description() const {
    if (!manifest) return std::nullopt;
    if (manifest->localizedDescription) return manifest->localizedDescription->description();
    return manifest->description;
}

}  // namespace app
