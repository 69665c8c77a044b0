#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"

namespace core {

/// What Core's own script action is made from; no chrome means the script action's default,
/// which names `id` as its package.
struct ScriptActionSpec {
    std::string id;
    std::string title;
    ActionIcon icon;
    std::filesystem::path scriptURL;
    std::optional<ActionChrome> chrome = std::nullopt;
    std::optional<ExtensionActionRules> rules = std::nullopt;
    std::optional<std::filesystem::path> packageDirectory = std::nullopt;  // none for a loose script
    bool operator==(const ScriptActionSpec&) const = default;
};

/// Makes Core's script action for a loose script file; without one such a file yields no action.
using ScriptActionMaker = std::function<ActionPtr(const ScriptActionSpec&)>;

/// The collaborators a scan builds actions with. Copied onto the scan's worker thread.
struct ExtensionScanServices {
    /// Builds every manifest entry; without one manifest packages load with no actions. Loose
    /// files found by a scan never use it.
    ActionFactoryPtr factory;
    ScriptActionMaker makeScriptAction;
    std::shared_ptr<const CustomActionServices> customActionServices;  // shell snippets, icon folder
};

/// What one package folder, or one loose file, of the extensions folder contributes. Trust is
/// decided per scanned package: two folders that claim one identifier are two packages here.
struct ScannedPackage {
    std::string packageID;
    std::filesystem::path root;  // the package folder, or the folder that holds the loose file
    std::optional<std::filesystem::path> manifestURL = std::nullopt;  // manifest packages only
    std::optional<ExtensionMetadata> manifest = std::nullopt;         // manifest packages only
    /// The digest of exactly the files the actions were built from; nothing when it cannot be
    /// computed or the files changed while they were read.
    std::optional<PackageDigest> digest = std::nullopt;
    ActionList actions;
};

/// Turns the extensions folder into actions: manifest package folders entry by entry, loose
/// files (at the top and in folders without a manifest) as snippets or header-described
/// scripts. Stateless; runs on the load's worker thread, one entry after another.
class ExtensionScanner {
  public:
    ExtensionScanner() = delete;

    /// In the order the file system lists the folder; never sorted. A missing or unreadable
    /// folder scans to nothing, silently. Folders of an install in progress are skipped.
    static std::vector<ScannedPackage> scan(const std::filesystem::path& folder,
                                            const ExtensionScanServices& services);
    /// The scanned actions alone, in scan order.
    static ActionList scanActions(const std::filesystem::path& folder, const ExtensionScanServices& services);

    /// One manifest package; nothing when its manifest cannot be read, decoded or validated
    /// (each logged).
    static std::optional<ScannedPackage> loadManifestPackage(const std::filesystem::path& manifestURL,
                                                             const std::filesystem::path& directory,
                                                             const ExtensionScanServices& services);

    /// One loose file: a snippet first (never through the factory), else a script described by
    /// its header comments, built by `factory` when one is given and builds it.
    static std::optional<ScannedPackage> loadStandaloneFile(const std::filesystem::path& file,
                                                            const ExtensionScanServices& services,
                                                            const ActionFactory* factory);
    static ActionPtr loadStandaloneScriptExtension(const std::filesystem::path& file,
                                                   const ExtensionScanServices& services,
                                                   const ActionFactory* factory);

    /// The value of one header line: everything after its first ":", trimmed.
    static std::string extractHeaderValue(std::string_view line);

    /// Whether a top-level entry is the staging folder of an install in progress.
    static bool isInstallStaging(std::string_view name);

    /// Loose files larger than this are not read: no snippet or script header is that long.
    static constexpr std::uintmax_t kMaxLooseFileBytes = 16 * 1024 * 1024;
};

}  // namespace core
