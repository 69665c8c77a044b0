#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/System/Error.hpp"

namespace core {

/// What an archive may unpack to. The sizes the archive declares are checked before
/// anything is extracted, and the extraction is held to the same sizes, since a declared
/// size is only a claim.
struct ArchiveLimits {
    /// All entries together, extracted.
    std::int64_t totalBytes = 256 * 1024 * 1024;
    /// One entry, extracted.
    std::int64_t entryBytes = 64 * 1024 * 1024;
    /// An entry that unpacks to more than `ratioFloorBytes` may be at most this many times
    /// larger than its compressed bytes; beyond that it is a bomb rather than a package file.
    std::int64_t compressionRatio = 100;
    std::int64_t ratioFloorBytes = 1024 * 1024;
};

/// The zip archives users install packages from are outside input: they are listed and checked
/// before anything is extracted, extracted only into a staging folder, and the extracted tree is
/// checked again before it is moved into place. The archive tool runs through the process runner
/// with a time limit and an output cap. Stateless; any thread.
class ExtensionArchive {
  public:
    ExtensionArchive() = delete;

    static constexpr const char* errorDomain = "ExtensionManager";
    static constexpr std::int64_t refusedCode = 400;
    static constexpr const char* unzipPath = "/usr/bin/unzip";

    /// A listing that takes longer, or prints more, than this is refused: an entry the check did
    /// not see could be anything.
    static constexpr double listingTimeout = 60;
    static constexpr std::int64_t listingOutputLimit = 32 * 1024 * 1024;
    static constexpr double extractionTimeout = 300;
    static constexpr std::int64_t extractionOutputLimit = 1024 * 1024;
    /// No package needs more files than this; more only costs the time and disk of extracting.
    static constexpr std::size_t maxEntryCount = 10000;

    using Limits = ArchiveLimits;

    /// What the verbose listing says about one entry.
    struct ListedEntry {
        std::string name;
        std::int64_t compressedSize = 0;
        std::int64_t uncompressedSize = 0;
        std::optional<std::int64_t> unixMode;

        bool operator==(const ListedEntry&) const = default;
    };

    /// Lists the archive twice and refuses it (code 400) on the first entry that is absolute or
    /// has a ".." component, that would land outside `stagingDir`, that is a symbolic link or is
    /// listed twice; also when it holds more than `maxEntryCount` entries, a listing was cut at
    /// the cap, or the declared sizes break `limits` (the refusal names the limit). Touches
    /// nothing on disk. An archive the tool cannot read is refused with a short message (the
    /// tool's own words go to the log); a time-out passes through unchanged.
    static void validateZipEntries(ProcessRunner& runner, const std::filesystem::path& archive,
                                   const std::filesystem::path& stagingDir, const Limits& limits = {});

    /// Extracts the archive into the existing `stagingDir`. The tool dies with the calling
    /// thread, no file it writes may pass `limits.entryBytes` and it is stopped once it has
    /// written more than `limits.totalBytes`; each of these, and any failure of the tool, is a
    /// refusal with a short message. A time-out passes through.
    static void extract(ProcessRunner& runner, const std::filesystem::path& archive,
                        const std::filesystem::path& stagingDir, const Limits& limits = {});

    /// The package folder among the extracted top-level entries: the one folder that is neither
    /// hidden nor a metadata folder ("__MACOSX"). None, or more than one, is refused.
    static std::filesystem::path packageRoot(const std::filesystem::path& stagingDir);

    /// Makes an installed tree private to the user: folders 0700, files 0600, or 0700 when the
    /// file had an execute bit. Links are neither followed nor changed.
    static void restrictPermissions(const std::filesystem::path& item);

    /// Walks the extracted tree without following links and refuses (code 400) the first
    /// symbolic link, device, FIFO or socket: the listing describes what the tool says it holds,
    /// the tree is what actually arrived.
    static void refuseSpecialEntries(const std::filesystem::path& stagingDir);

    /// The name of the first entry of a verbose listing whose mode marks a symbolic link; "unknown"
    /// when its mode comes before its name.
    static std::optional<std::string> firstSymlinkEntry(std::string_view listing);
    /// The octal number that opens the first parenthesised part of a listing line.
    static std::optional<std::int64_t> unixModeOctal(std::string_view line);
    /// Every entry of a verbose listing with its declared sizes and mode, in listing order.
    static std::vector<ListedEntry> listedEntries(std::string_view listing);
    /// Refuses (code 400) the first declared size that breaks `limits`.
    static void checkDeclaredSizes(const std::vector<ListedEntry>& entries, const Limits& limits);

    static Error refusal(std::string message) { return Error(errorDomain, refusedCode, std::move(message)); }
};

}  // namespace core
