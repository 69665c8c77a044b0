#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

class Action;

/// Which digest scheme a recorded package digest was made with; the raw value is stored.
enum class HashScheme : int {
    legacySkipsHidden = 1,  // manifest, referenced scripts, then visible regular files
    includesHidden = 2,     // every entry of the package tree, hidden ones included
};
std::optional<HashScheme> hashSchemeFromRaw(std::int64_t raw);
inline constexpr HashScheme currentHashScheme = HashScheme::includesHidden;

/// One entry of a package tree. Names are the raw on-disk bytes joined with "/".
struct PackageFileEntry {
    std::string relativePath;
    std::filesystem::path path;
    bool operator==(const PackageFileEntry&) const = default;
};
struct PackageSymlinkEntry {
    std::string relativePath;
    std::string target;  // the stored link text; the link is never followed
    bool operator==(const PackageSymlinkEntry&) const = default;
};
using PackageEntry = std::variant<PackageFileEntry, PackageSymlinkEntry>;

/// The package digest of the current scheme with the digest of every file (the manifest under its
/// file name; links have no key).
struct PackageDigest {
    std::string hash;
    std::map<std::string, std::string> files;
    bool operator==(const PackageDigest&) const = default;
};

/// Which file this is on disk. The device keeps Linux's full 64-bit number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// A file inside a package that takes part in the digest, under its on-disk relative path.
struct HashedFile {
    FileIdentity identity;
    std::string relativePath;
    bool operator==(const HashedFile&) const = default;
};

/// Package digests: what exactly an installed extension package contains. Stateless; every
/// operation may run on any thread, touches only the file system and reports failure as an absent
/// result. Files are streamed through the hash, so memory stays bounded whatever their size.
class ExtensionPackageHashResolver {
  public:
    using Path = std::filesystem::path;
    ExtensionPackageHashResolver() = delete;

    static std::optional<std::string> packageHash(std::string_view packageID, const Path& extensionsFolder);
    /// The current scheme; the manifest is not needed by it.
    static std::optional<std::string> packageHash(const Path& manifestURL, const ExtensionMetadata& manifest);
    static std::optional<std::string> currentSchemePackageHash(const Path& manifestURL);
    static std::optional<PackageDigest> currentSchemePackageDigest(const Path& manifestURL);
    static std::optional<std::string> legacyPackageHash(const Path& manifestURL, const ExtensionMetadata& manifest);

    /// The package behind an installed action: its folder and current digest.
    struct RootedDigest {
        Path root;
        PackageDigest digest;
        bool operator==(const RootedDigest&) const = default;
    };
    static std::optional<RootedDigest> packageDigest(const Action& action, const Path& extensionsFolder);
    static std::optional<std::string> legacyPackageHash(const Action& action, const Path& extensionsFolder);
    /// A standalone script is its own package: its folder, and its bytes' digest as both the
    /// package digest and its only file digest.
    static std::optional<RootedDigest> standaloneDigest(const Path& scriptFile);

    static std::optional<std::string> fileHash(const Path& file);
    /// The identifier in a script's header comment ("# Identifier:", "// Identifier:",
    /// "// identifier:") within its first 50 lines.
    static std::optional<std::string> declaredIdentifier(const Path& scriptFile);
    static bool standaloneScript(const Path& scriptFile, std::string_view packageID);

    /// Every entry of the package tree, sorted by relative path; nothing when any folder cannot be
    /// listed.
    static std::optional<std::vector<PackageEntry>> packageEntries(const Path& root);
    static bool isExcludedFromHash(std::string_view name, const std::string& directoryPath,
                                   const std::set<std::string>& namesInDirectory);

    /// The file as it takes part in the digest: refused when outside the root, reached through a
    /// link, not a regular file, unreadable or excluded.
    static std::optional<HashedFile> hashedFile(const Path& file, const Path& packageRoot);
    static bool isHashedRegularFile(const Path& file, const Path& packageRoot);
    /// The S_IFMT bits of the entry itself (links not followed).
    static std::optional<mode_t> fileType(const std::string& path);
    /// The raw names in a folder, unsorted, hidden included, without "." and "..".
    static std::optional<std::vector<std::string>> rawNames(const std::string& directory);

    /// The order of the digest: NFC form of the whole path, then raw bytes.
    static bool relativePathLess(const std::string& a, const std::string& b);
    /// The root with links resolved and ".", ".." and trailing "/" removed, as the registry keys it.
    static std::string resolvedRootPath(const Path& root);
};

}  // namespace core
