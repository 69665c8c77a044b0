#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

/// Where the manifest entry behind one installed action lives.
struct LocatedManifest {
    std::filesystem::path manifestURL;  // the manifest file that was read
    ExtensionMetadata manifest;
    std::int64_t targetIndex = 0;  // the top-level entry that holds the action, itself or below

    bool operator==(const LocatedManifest&) const = default;
};

/// The one place that knows a package's manifest file names and how the file is read and written.
/// Stateless apart from the per-file write locks; every operation takes the folders it works on,
/// may be called from any thread and touches only the file system.
class ExtensionManifestStore {
  public:
    ExtensionManifestStore() = delete;

    /// In order of preference.
    static constexpr std::array<std::string_view, 3> candidateFileNames = {"velloq.json", "manifest.json",
                                                                           "Config.json"};

    /// No manifest needs more; a larger file is refused wherever a manifest is read, before it is
    /// parsed.
    static constexpr std::int64_t maxManifestBytes = 1024 * 1024;

    /// The bytes of a manifest file (regular files only, at most `maxManifestBytes`). Throws
    /// core::Error; a file over the limit is refused with a message naming it.
    static std::string readManifestBytes(const std::filesystem::path& file);

    /// The first candidate name under which anything exists in `packageFolder` (a folder counts);
    /// the file is not opened.
    static std::optional<std::filesystem::path> manifestFileURL(const std::filesystem::path& packageFolder);

    /// The decoded manifest file; nothing when it cannot be read or decoded. Logs nothing.
    static std::optional<ExtensionMetadata> readManifest(const std::filesystem::path& file);
    /// Decodes manifest bytes (a leading UTF-8 byte-order mark is skipped). Throws core::Error.
    static ExtensionMetadata decodeManifest(std::string_view data);
    /// Reads the file (regular files only) and decodes it. Throws core::Error.
    static ExtensionMetadata decodeManifestFile(const std::filesystem::path& file);
    /// Writes the canonical form, indented with sorted keys, atomically (temporary file in the same
    /// folder, fsync, rename); writes to one file are serialised. Does not create folders. Throws
    /// core::Error.
    static void writeManifest(const ExtensionMetadata& manifest, const std::filesystem::path& file);

    /// The index of the top-level entry whose uniform id is `actionID`, or under which a
    /// sub-action of that id sits at any depth; nothing when no entry holds it.
    static std::optional<std::int64_t> entryHolding(const ExtensionMetadata& manifest, const std::string& actionID);
    /// The first candidate manifest that reads and decodes, with its file; later names are not
    /// looked at once one decodes.
    static std::optional<LocatedManifest> firstReadableManifest(const std::filesystem::path& packageFolder);

    /// The manifest entry behind an installed action, searching the package folders directly in
    /// `extensionsFolder` under every candidate name; nothing when none holds it. A folder that
    /// cannot be listed is logged on the "factory" channel.
    static std::optional<LocatedManifest> locateManifest(const Action& action,
                                                         const std::filesystem::path& extensionsFolder);
    /// The manifest (under the first existing candidate name only) of the first package folder in
    /// `extensionsFolder` whose identifier is exactly `packageID`; nothing when none matches.
    static std::optional<ExtensionMetadata> manifest(std::string_view packageID,
                                                     const std::filesystem::path& extensionsFolder);
};

}  // namespace core
