/*
 * Groups a flat action list by extension package and sums up each group for display, then finds a
 * package's manifest and readme on disk. all() and info() both collect actions through packageOf()
 * and hand them to make(), which picks the action that gives the name and icon and sorts out the
 * commands. all() also leaves out custom packages and orders the result by name.
 * ExtensionPackageDetails::load() works separately, from the package id and a folder, and doesn't
 * need the actions.
 */
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

using Chrome = core::ActionChrome;

// The result points into the chrome's source, and is null for actions from elsewhere. Callers keep
// the chrome in a local variable for as long as they use the pointer.
const std::string* packageOf(const Chrome& chrome) {
    const auto* source = std::get_if<Chrome::Source::ExtensionPkg>(&chrome.source().value);
    return source ? &source->packageID : nullptr;
}

std::optional<InstalledExtensionInfo> make(const std::string& packageID, const core::ActionList& actions) {
    if (actions.empty()) return std::nullopt;
    core::ActionPtr container;
    const core::GatedExtensionAction* gate = nullptr;
    core::ActionPtr gateAction;
    for (const auto& action : actions) {
        if (!container && action->chrome().popupBehavior() == Chrome::PopupBehavior::showSubActions) container = action;
        if (!gate) {
            if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(action.get())) {
                gate = gated;
                gateAction = action;
            }
        }
    }
    // A container speaks for the whole package, so it comes first, then the first gated action,
    // then whichever action is listed first. The list isn't empty here, so front() is valid.
    const auto primary = container ? container : gateAction ? gateAction : actions.front();
    InstalledExtensionInfo info;
    info.packageID = packageID;
    const auto badge = primary->chrome().badge();
    const auto* label = std::get_if<Chrome::Badge::ExtensionPkg>(&badge.value);
    // An empty badge label counts as none, so the package is still listed under a name, the
    // primary action's title.
    info.name = label && !label->label.empty() ? label->label : primary->title();
    info.icon = primary->icon();
    if (container) info.containerActionID = container->id();
    for (const auto& action : actions) {
        // The container and gated actions stand for the package rather than for something to run,
        // so they stay out of commands. A package with only a gated action ends up with no
        // commands and a gatedReason.
        if (container && action->id() == *info.containerActionID) continue;
        if (dynamic_cast<const core::GatedExtensionAction*>(action.get())) continue;
        info.commands.push_back(action);
    }
    if (gate) info.gatedReason = gate->reason();
    return info;
}

}  // namespace

// Falls back from the container to the first command to the package id. The last case covers a
// gated package, which has neither of the others.
std::string InstalledExtensionInfo::uninstallActionID() const {
    if (containerActionID) return *containerActionID;
    if (!commands.empty()) return commands.front()->id();
    return packageID;
}

bool InstalledExtensionInfo::isCustomPackage(const std::string& packageID) {
    return packageID.starts_with(core::Constants::customIdentifierPrefix) || packageID.starts_with("custom.");
}

std::vector<InstalledExtensionInfo> InstalledExtensionInfo::all(const core::ActionList& actions) {
    std::vector<std::string> order;
    std::map<std::string, core::ActionList> byPackage;
    for (const auto& action : actions) {
        const auto chrome = action->chrome();
        const auto* packageID = packageOf(chrome);
        if (!packageID || isCustomPackage(*packageID)) continue;
        auto& list = byPackage[*packageID];
        // The lookup above creates an empty list for a new package, so emptiness marks its first
        // action. order keeps packages as first met, which the map, sorted by id, would lose.
        if (list.empty()) order.push_back(*packageID);
        list.push_back(action);
    }
    std::vector<InstalledExtensionInfo> summaries;
    for (const auto& packageID : order) {
        if (auto info = make(packageID, byPackage[packageID])) summaries.push_back(std::move(*info));
    }
    std::vector<std::string> names;
    names.reserve(summaries.size());
    for (const auto& info : summaries) names.push_back(info.name);
    std::vector<InstalledExtensionInfo> sorted;
    sorted.reserve(summaries.size());
    // The indexes refer to names, which was filled in step with summaries, so they fit both. Each
    // summary is moved out, which relies on an index coming up only once.
    for (const auto index : core::text::localizedOrder(names, true)) sorted.push_back(std::move(summaries[index]));
    return sorted;
}

// Custom packages aren't skipped here, unlike in all(). An id that no action carries gives an
// empty list, and so nullopt from make().
std::optional<InstalledExtensionInfo> InstalledExtensionInfo::info(const std::string& packageID,
                                                                  const core::ActionList& actions) {
    core::ActionList own;
    for (const auto& action : actions) {
        const auto chrome = action->chrome();
        const auto* id = packageOf(chrome);
        if (id && *id == packageID) own.push_back(action);
    }
    return make(packageID, own);
}

std::string localizedWith(std::string_view english, const std::string& value) {
    auto text = core::L(english);
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::optional<std::string> extensionGateDescription(const core::ExtensionGateReason& reason) {
    using R = core::ExtensionGateReason;
    if (const auto* newer = std::get_if<R::NeedsNewerApp>(&reason.value)) {
        return localizedWith("This extension requires Velloq %@ or newer.", newer->required);
    }
    if (std::holds_alternative<R::NotEnabled>(reason.value)) {
        return core::L("New extension found in folder. Toggle on to enable.");
    }
    if (std::holds_alternative<R::FilesChanged>(reason.value)) {
        return core::L("This extension was modified externally. Toggle on to verify and re-enable.");
    }
    return std::nullopt;
}

ExtensionPackageDetails ExtensionPackageDetails::load(const std::string& packageID, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that can't be opened, such as one that doesn't exist yet, gives the same empty
    // details as a package that isn't found.
    if (error) return empty(packageID);
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(".")) continue;
        std::error_code kindError;
        if (!entry.is_directory(kindError) || kindError) continue;
        const auto manifestFile = core::ExtensionManifestStore::manifestFileURL(entry.path());
        if (!manifestFile) continue;
        auto manifest = core::ExtensionManifestStore::readManifest(*manifestFile);
        // The match is on the identifier inside the manifest, so the subfolder may have any name.
        // An unreadable manifest is passed over and the search goes on.
        if (!manifest || manifest->identifier != packageID) continue;
        ExtensionPackageDetails details{packageID, std::move(manifest), entry.path(), std::nullopt};
        // The order of readmeNames is the order of preference, and the first existing file wins.
        // With none, readmeURL stays empty.
        for (const auto* readme : readmeNames) {
            std::error_code existsError;
            if (fs::exists(entry.path() / readme, existsError)) {
                details.readmeURL = entry.path() / readme;
                break;
            }
        }
        return details;
    }
    return empty(packageID);
}

}  // namespace app
