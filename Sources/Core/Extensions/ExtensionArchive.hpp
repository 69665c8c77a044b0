#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/System/Error.hpp"

namespace core {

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

    /// Lists the archive twice and refuses it (code 400) on the first entry that is absolute or
    /// climbs out with "..", that would land outside `stagingDir`, or that is a symbolic link; also
    /// when it holds more than `maxEntryCount` entries or a listing was cut at the cap. Touches
    /// nothing on disk. Runner errors (an unreadable archive, a time-out) pass through unchanged.
    static void validateZipEntries(ProcessRunner& runner, const std::filesystem::path& archive,
                                   const std::filesystem::path& stagingDir);

    /// Extracts the archive into the existing `stagingDir`. Runner errors pass through.
    static void extract(ProcessRunner& runner, const std::filesystem::path& archive,
                        const std::filesystem::path& stagingDir);

    /// Walks the extracted tree without following links and refuses (code 400) the first
    /// symbolic link, device, FIFO or socket: the listing describes what the tool says it holds,
    /// the tree is what actually arrived.
    static void refuseSpecialEntries(const std::filesystem::path& stagingDir);

    /// The name of the first entry of a verbose listing whose mode marks a symbolic link; "unknown"
    /// when its mode comes before its name.
    static std::optional<std::string> firstSymlinkEntry(std::string_view listing);
    /// The octal number that opens the first parenthesised part of a listing line.
    static std::optional<std::int64_t> unixModeOctal(std::string_view line);

    static Error refusal(std::string message) { return Error(errorDomain, refusedCode, std::move(message)); }
};

}  // namespace core
