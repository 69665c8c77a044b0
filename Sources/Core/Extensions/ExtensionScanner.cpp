/*
 * Turns the contents of an extensions folder into packages with ready actions. `scan` sends a
 * directory that has a manifest to `loadManifestPackage`, and treats other files, at the top level
 * or one level down, as standalone packages. A standalone file is tried first as a snippet, then
 * by its comment headers, and ends as a URL or script action. Each package may carry a digest tied
 * to the content its actions were built from. A failing entry is logged or passed over so that the
 * rest still load. The functions keep no state between calls; what they need comes in through
 * `ExtensionScanServices`.
 */
#include "Core/Extensions/ExtensionScanner.hpp"

#include <unistd.h>

#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/HeaderText.hpp"
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Manifest/ManifestValidator.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/Extensions/VelloqSnippetParser.hpp"
#include "Core/Log.hpp"
#include "Core/System/DisplayText.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

// Bounds the header search, so a title further down a long script is not found and the file yields
// no header-based action.
constexpr std::size_t kScannedHeaderLines = 50;

// Gives an empty path when there are no custom action services, so callers need no null check of
// their own.
fs::path customIconsDirectory(const ExtensionScanServices& services) {
    return services.customActionServices ? services.customActionServices->paths.customIconsDirectory : fs::path();
}

/// Scripts in a language other than the shell's. Nothing in Core can run them, and handing
/// them to the shell would run their text as shell commands.
bool isForeignLanguageScript(const fs::path& script) {
    // Lowercased first, so `Run.JS` is recognised as well as `run.js`.
    const auto extension = text::lowercasedRoot(script.extension().string());
    return extension == ".js" || extension == ".applescript" || extension == ".scpt";
}

/// The whole loose file when it is a regular file (links are not followed) of a sane size;
/// the empty text otherwise, as an unreadable file reads.
std::string readLooseFile(const fs::path& file) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status)) return {};
    // The size is checked before reading so that a huge file is never loaded into memory. `error`
    // is tested after the call that sets it, which the left-to-right order of `||` guarantees.
    if (fs::file_size(file, error) > ExtensionScanner::kMaxLooseFileBytes || error) return {};
    auto bytes = files::readRegularFile(file);
    // Text that is not valid UTF-8 counts as unreadable, so the parsers below only ever see
    // well-formed text.
    if (!bytes || !text::isValidUTF8(*bytes)) return {};
    return std::move(*bytes);
}

// An unset field means the header did not occur; a header with nothing after its colon is set to
// the empty string. Callers have to tell the two apart.
struct ScriptHeaders {
    std::optional<std::string> title;
    std::optional<std::string> icon;
    std::optional<std::string> identifier;
    std::optional<std::string> url;
    std::optional<std::string> regex;
};

// Compares each trimmed line with a table of prefixes, case-sensitively, and stores the value
// through the row's member pointer. A repeated header overwrites the earlier one: `# Title: A`
// followed by `// name: B` leaves the title `B`.
ScriptHeaders readHeaders(std::string_view text) {
    struct Row {
        std::optional<std::string> ScriptHeaders::*field;
        // Rows with fewer spellings are padded with empty strings. The loop has to skip those,
        // because every line starts with the empty prefix.
        std::array<std::string_view, 3> prefixes;
    };
    static const std::array<Row, 5> rows = {{
        {&ScriptHeaders::title, {"# Title:", "// Title:", "// name:"}},
        {&ScriptHeaders::icon, {"# Icon:", "// Icon:", "// icon:"}},
        {&ScriptHeaders::identifier, {"# Identifier:", "// Identifier:", "// identifier:"}},
        {&ScriptHeaders::url, {"// url:", "# url:", ""}},
        {&ScriptHeaders::regex, {"// regex:", "# regex:", ""}},
    }};
    ScriptHeaders headers;
    const auto lines = headerText::lines(text, true);
    for (std::size_t index = 0; index < lines.size() && index < kScannedHeaderLines; ++index) {
        const auto line = headerText::trimHorizontal(lines[index]);
        bool matched = false;
        for (const auto& row : rows) {
            for (const auto prefix : row.prefixes) {
                if (prefix.empty() || !line.starts_with(prefix)) continue;
                headers.*row.field = ExtensionScanner::extractHeaderValue(line);
                matched = true;
                break;
            }
            if (matched) break;
        }
    }
    return headers;
}

// Either condition is enough: a `.sh` file without execute permission qualifies, and so does a
// file without an extension that the process may execute.
bool isRunnableScript(const fs::path& file) {
    if (::access(file.c_str(), X_OK) == 0) return true;
    const auto extension = file.extension().string();
    return extension == ".sh" || extension == ".py" || extension == ".js";
}

}  // namespace

// Splits at the first colon only, so a value may hold colons itself: `# Title: Notes: daily` gives
// `Notes: daily`. A line without a colon is returned whole, trimmed.
std::string ExtensionScanner::extractHeaderValue(std::string_view line) {
    const auto colon = line.find(':');
    const auto value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    return std::string(headerText::trimHorizontal(value));
}

// Matches by prefix, so staging names with a suffix are left out too and a half-installed package
// is not loaded.
bool ExtensionScanner::isInstallStaging(std::string_view name) { return name.starts_with(".install_staging"); }

// Packages come back in the order the directory iterator delivers, which the standard leaves
// unspecified; callers must not rely on it. A folder that cannot be opened gives an empty list,
// and an error while advancing ends the scan with what was collected so far.
std::vector<ScannedPackage> ExtensionScanner::scan(const fs::path& folder, const ExtensionScanServices& services) {
    std::vector<ScannedPackage> packages;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return packages;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const auto& entry = *entries;
        const auto name = entry.path().filename().string();
        if (isInstallStaging(name)) continue;
        std::error_code typeError;
        // Links are not followed: a package is what lies in the folder itself.
        const auto status = entry.symlink_status(typeError);
        if (typeError) {
            Log::extensions().error("Failed to load extension {} from {}: {}", pub(name), entry.path().string(),
                                    typeError.message());
            continue;
        }
        // An entry that cannot be read through (say the digests' library is missing) is skipped,
        // not the whole scan.
        try {
            // A symbolic link lands here even when it points to a directory, since its own type is
            // tested; `readLooseFile` then gives empty text for it.
            if (!fs::is_directory(status)) {
                if (auto package = loadStandaloneFile(entry.path(), services, nullptr)) {
                    packages.push_back(std::move(*package));
                }
                continue;
            }
            // A manifest settles the whole directory. If it is rejected, the directory yields
            // nothing, and its scripts are not picked up as standalone files instead.
            if (const auto manifestURL = ExtensionManifestStore::manifestFileURL(entry.path())) {
                if (auto package = loadManifestPackage(*manifestURL, entry.path(), services)) {
                    packages.push_back(std::move(*package));
                }
                continue;
            }
            std::error_code innerError;
            fs::directory_iterator inner(entry.path(), innerError);
            if (innerError) continue;
            // Without a manifest the directory is only a container: each file in it becomes its
            // own package, with this directory as root.
            for (; inner != fs::directory_iterator(); inner.increment(innerError)) {
                if (innerError) break;
                std::error_code innerType;
                const auto innerStatus = inner->symlink_status(innerType);
                if (!innerType && fs::is_directory(innerStatus)) continue;  // never descended into
                if (auto package = loadStandaloneFile(inner->path(), services, nullptr)) {
                    packages.push_back(std::move(*package));
                }
            }
        } catch (const Error& failure) {
            // Packages already added from the same directory stay in the result; only the
            // remainder of this entry is lost.
            Log::extensions().error("Failed to load extension {} from {}: {}", pub(name), entry.path().string(),
                                    pub(failure.description()));
        }
    }
    return packages;
}

// Flattens the packages in scan order, dropping their digests, roots and manifests. Use `scan`
// where those are needed.
ActionList ExtensionScanner::scanActions(const fs::path& folder, const ExtensionScanServices& services) {
    ActionList actions;
    for (auto& package : scan(folder, services)) {
        actions.insert(actions.end(), package.actions.begin(), package.actions.end());
    }
    return actions;
}

// Reads, decodes and validates the manifest in that order; a failure in any of these steps is
// logged and gives no package. After that, a missing digest or factory no longer prevents the
// package from being returned.
std::optional<ScannedPackage> ExtensionScanner::loadManifestPackage(const fs::path& manifestURL,
                                                                    const fs::path& directory,
                                                                    const ExtensionScanServices& services) {
    const auto folderName = manifestURL.parent_path().filename().string();
    const auto path = manifestURL.string();
    std::string bytes;
    try {
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(manifestURL, missing))) {
            throw Error("NSCocoaErrorDomain", 260, "The file doesn't exist.");
        }
        bytes = ExtensionManifestStore::readManifestBytes(manifestURL);
    } catch (const std::exception& failure) {
        Log::extensions().error("Failed to read extension manifest of {} at {}: {}", pub(folderName), path,
                                pub(std::string(failure.what())));
        return std::nullopt;
    }
    ExtensionMetadata manifest;
    try {
        manifest = ExtensionManifestStore::decodeManifest(bytes);
    } catch (const std::exception& failure) {
        Log::extensions().error("Failed to decode extension manifest of {} at {}: {}", pub(folderName), path,
                                pub(std::string(failure.what())));
        return std::nullopt;
    }
    // Validation gets the raw bytes along with the decoded manifest; the record's fingerprint is
    // compared with the digest further down.
    const auto record = ManifestValidator::shared().validate(manifest, bytes);
    if (!record.isValid()) {
        std::vector<std::string> issues;
        for (const auto& issue : record.issues) issues.push_back(issue.description());
        Log::extensions().error("Extension manifest rejected for {} at {}: {}", pub(folderName), path,
                                pub(text::join(issues, "; ")));
        return std::nullopt;
    }
    // Warnings are only logged; unlike issues they do not stop the load.
    for (const auto& warning : record.warnings) {
        Log::extensions().warning("Extension manifest warning for {} at {}: {}", pub(folderName), path,
                                  pub(warning.description()));
    }
    Log::extensions().notice("Loaded extension manifest {} (v{}, schema{}, {} action(s), sha256 {})",
                             pub(manifest.identifier), pub(record.declaredVersion.value_or("-")),
                             pub(record.schemaVersion), manifest.actions.size(), pub(record.fingerprint));

    // The identifier is copied, not moved, because the manifest is still needed for building the
    // actions and is moved into the package last.
    ScannedPackage package{.packageID = manifest.identifier, .root = directory, .manifestURL = manifestURL, .actions = {}};
    package.digest = ExtensionPackageHashResolver::currentSchemePackageDigest(manifestURL);
    if (package.digest) {
        // The manifest the actions come from must be the one the digest covers.
        const auto recorded = package.digest->files.find(manifestURL.filename().string());
        // The digest is computed from the path, not from `bytes`, so the file may have changed in
        // between. On a mismatch, or when the manifest is not listed, the digest is dropped and
        // the package is returned without one.
        if (recorded == package.digest->files.end() || recorded->second != record.fingerprint) package.digest.reset();
    }
    // The application's factory is the one place manifest entries become actions; without one
    // (a process that never installs it) a package loads with no actions.
    if (services.factory) {
        for (std::size_t index = 0; index < manifest.actions.size(); ++index) {
            // One manifest entry may yield several actions or none, so the action count can differ
            // from the entry count.
            auto built = services.factory->createActions(manifest.actions[index], manifest, directory, index);
            package.actions.insert(package.actions.end(), built.begin(), built.end());
        }
    } else {
        Log::extensions().debug("No action factory is installed; {} loads without actions", pub(manifest.identifier));
    }
    package.manifest = std::move(manifest);
    return package;
}

// The order of attempts matters: snippet, then `factory` if given, then URL action, then script.
// The first to produce an action wins, and a file that suits none gives no package.
std::optional<ScannedPackage> ExtensionScanner::loadStandaloneFile(const fs::path& file,
                                                                   const ExtensionScanServices& services,
                                                                   const ActionFactory* factory) {
    const auto text = readLooseFile(file);
    const auto folder = file.parent_path();
    const auto name = file.filename().string();
    // The digest covers exactly the bytes the action was built from.
    const auto hash = ContentFingerprint::sha256Hex(text);
    // With a single file, the package digest and its one per-file entry are the same hash. The
    // root is the containing folder, so several standalone packages can share a root.
    auto package = [&](std::string packageID, ActionPtr action) {
        return ScannedPackage{.packageID = std::move(packageID),
                              .root = folder,
                              .digest = PackageDigest{hash, {{name, hash}}},
                              .actions = {std::move(action)}};
    };

    if (const auto snippet = VelloqSnippetParser::parseSnippetMetadata(text)) {
        // Code found in the folder is extension code: it gets a package of its own, so the
        // trust gate and the digests apply to it.
        std::optional<std::string> packageID;
        // A snippet without code gets no package identifier here; its package is then filed under
        // the action's own id.
        if (VelloqSnippetParser::isCodeSnippet(*snippet)) {
            packageID = "snippet." + VelloqSnippetParser::slug(snippet->manifest.name);
        }
        if (auto action = VelloqSnippetParser::makeAction(*snippet, nullptr, "/tmp", services.customActionServices,
                                                          packageID)) {
            // The id is taken before the action is moved into the package, as it may have to be
            // read from the action.
            auto id = packageID.value_or(action->id());
            return package(std::move(id), std::move(action));
        }
    }

    const auto headers = readHeaders(text);
    // A title is what marks a file as an extension. Ordinary files, and unreadable ones whose text
    // came back empty, stop here.
    if (!headers.title || headers.title->empty()) return std::nullopt;
    // Without an identifier header the file name supplies one: `backup.sh` becomes
    // `com.custom.backup.sh`, so renaming the file changes the identifier.
    const auto identifier = headers.identifier.value_or("com.custom." + name);
    const auto entry = ExtensionActionMetadata::make({
        .id = identifier,
        .title = *headers.title,
        .localizedTitle = LocalizedStringValue(*headers.title),
        .icon = headers.icon,
        .script = name,
        .url = headers.url,
        .regex = headers.regex,
        .type = std::string(headers.url ? "url" : "script"),
    });
    // Wraps the single entry in a manifest built in memory, because the factory expects one
    // alongside the entry.
    const auto manifest = ExtensionMetadata::make({
        .identifier = identifier,
        .name = *headers.title,
        .localizedName = LocalizedStringValue(*headers.title),
        .actions = {entry},
    });
    // `scan` passes null here, so its standalone files go on to the built-in actions below. The
    // same happens when the factory returns no action.
    if (factory) {
        if (auto action = factory->createAction(entry, manifest, folder, 0)) return package(identifier, std::move(action));
    }
    const auto icon = ActionIcon::resolve(headers.icon, customIconsDirectory(services), folder);
    const auto title = displaytext::shown(*headers.title);
    // A non-empty URL takes precedence over running the file, so neither execute permission nor a
    // script hook is needed. Of the built-in actions, only this one receives the regex.
    if (headers.url && !headers.url->empty()) {
        return package(identifier, std::make_shared<URLTemplateAction>(identifier, title, icon, *headers.url, headers.regex));
    }
    // Must come before `isRunnableScript`, which accepts `.js` and anything executable and would
    // let such files through to `makeScriptAction`.
    if (isForeignLanguageScript(file)) {
        Log::extensions().notice("No runtime for the script of {}; skipped", pub(identifier));
        return std::nullopt;
    }
    // The hook that makes script actions is optional; without it, script files yield no package.
    if (!isRunnableScript(file) || !services.makeScriptAction) return std::nullopt;
    auto action = services.makeScriptAction(
        ScriptActionSpec{.id = identifier, .title = title, .icon = icon, .scriptURL = file});
    if (!action) return std::nullopt;
    return package(identifier, std::move(action));
}

// Loads one file outside a folder scan and returns its action, or null if it yields none. An
// `Error` that `scan` would log and step over is left to the caller here.
ActionPtr ExtensionScanner::loadStandaloneScriptExtension(const fs::path& file, const ExtensionScanServices& services,
                                                          const ActionFactory* factory) {
    auto package = loadStandaloneFile(file, services, factory);
    if (!package || package->actions.empty()) return nullptr;
    return package->actions.front();
}

}  // namespace core
