#include "Core/Extensions/ExtensionArchive.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <set>
#include <vector>

#include "Core/Actions/ActionError.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Log.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTooManyEntries = "Archive contains too many entries.";

ProcessRunner::Invocation listing(const fs::path& archive, std::vector<std::string> options) {
    options.push_back(archive.string());
    return {.executableURL = ExtensionArchive::unzipPath,
            .arguments = std::move(options),
            .environment = {},
            .stdinText = std::nullopt,
            .timeout = ExtensionArchive::listingTimeout,
            .maxOutputBytes = ExtensionArchive::listingOutputLimit};
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only a whole ".." component climbs; "..hidden" is an ordinary name.
bool climbsOut(std::string_view entry) {
    if (entry.starts_with('/')) return true;
    std::size_t start = 0;
    while (start <= entry.size()) {
        auto end = entry.find('/', start);
        if (end == std::string_view::npos) end = entry.size();
        if (entry.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// The number after the colon of a "compressed size:  123 bytes" line.
std::optional<std::int64_t> declaredSize(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto rest = trimSpacesAndTabs(line.substr(colon + 1));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || value < 0) return std::nullopt;
    return value;
}

// The tool's own words are for the log: they hold prompts and staging paths, not something to
// show the user.
Error toolFailure(const Error& failure, std::string message) {
    Log::extensions().error("Archive tool failed ({}): {}", failure.code(), pub(failure.description()));
    return ExtensionArchive::refusal(std::move(message));
}

std::string_view kindName(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

// The runner's time-out and the tool's own exit status 2 share a code; only the time-out
// passes through as it is.
bool isToolFailure(const Error& failure, double timeout) {
    return failure.domain() == actionErrorDomain && failure != ShellProcessRunner::timeoutError(timeout);
}

// The user's words for a failed extraction, by what the tool said and its exit status
// (50 disk full, 81 unsupported method, 82 wrong or missing password; 2, 3 and 51 damage).
std::string extractionProblem(const Error& failure) {
    const auto& said = failure.description();
    if (said.find("bad CRC") != std::string::npos || said.find("CRC error") != std::string::npos) {
        return "The archive is damaged: a file failed its check.";
    }
    switch (failure.code()) {
        case 2:
        case 3:
        case 51:
            return "The archive is damaged and cannot be unpacked.";
        case 50:
            return "There is not enough disk space to unpack the archive.";
        case 81:
            return "The archive uses a compression method or encryption that is not supported.";
        case 82:
            return "The archive is protected by a password.";
        default:
            return "The archive could not be extracted.";
    }
}

// Names the package by its own file name: the user knows that, never the staging folder.
std::string aboutArchive(const fs::path& archive, std::string_view problem) {
    return archive.filename().string() + " cannot be installed. " + std::string(problem);
}

// Runs a listing; a failure of the tool is a short refusal, a time-out passes through.
ProcessRunner::Output runListing(ProcessRunner& runner, const fs::path& archive, std::vector<std::string> options) {
    try {
        return runner.run(listing(archive, std::move(options)));
    } catch (const Error& failure) {
        if (!isToolFailure(failure, ExtensionArchive::listingTimeout)) throw;
        throw toolFailure(failure, aboutArchive(archive, "The file is not a readable zip archive."));
    }
}

}  // namespace

void ExtensionArchive::validateZipEntries(ProcessRunner& runner, const fs::path& archive, const fs::path& stagingDir,
                                          const Limits& limits) {
    const auto names = runListing(runner, archive, {"-Z1"});
    if (names.stdoutTruncated) throw refusal(std::string(kTooManyEntries));
    std::vector<std::string> entries;
    for (const auto line : lines(names.stdout)) {
        auto entry = text::trim(line);
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    // Counted before any entry is looked at: each path test touches the file system.
    if (entries.size() > maxEntryCount) throw refusal(std::string(kTooManyEntries));
    std::set<std::string_view> seen;
    for (const auto& entry : entries) {
        if (climbsOut(entry)) throw refusal("Archive contains an unsafe entry path: " + entry);
        // Extracting a second copy would stop at a prompt to replace the first.
        if (!seen.insert(entry).second) throw refusal("Archive contains the entry " + entry + " twice.");
        if (!Constants::isPathSafe(stagingDir / entry, stagingDir)) {
            throw refusal("Archive entry is outside staging directory: " + entry);
        }
    }

    const auto verbose = runListing(runner, archive, {"-Z", "-v"});
    if (verbose.stdoutTruncated) throw refusal(std::string(kTooManyEntries));
    if (const auto link = firstSymlinkEntry(verbose.stdout)) {
        throw refusal("Archive contains a symbolic-link entry: " + *link);
    }
    checkDeclaredSizes(listedEntries(verbose.stdout), limits);
}

void ExtensionArchive::checkDeclaredSizes(const std::vector<ListedEntry>& entries, const Limits& limits) {
    std::int64_t total = 0;
    for (const auto& entry : entries) {
        if (entry.uncompressedSize > limits.entryBytes) {
            throw refusal("Archive entry " + entry.name + " is larger than the limit of " +
                          megabytes(limits.entryBytes) + " when extracted.");
        }
        if (entry.uncompressedSize > limits.ratioFloorBytes &&
            entry.uncompressedSize / std::max<std::int64_t>(entry.compressedSize, 1) >= limits.compressionRatio) {
            throw refusal("Archive entry " + entry.name + " is compressed more than the limit of " +
                          std::to_string(limits.compressionRatio) + " to 1.");
        }
        total += entry.uncompressedSize;
        if (total > limits.totalBytes) {
            throw refusal("Archive is larger than the limit of " + megabytes(limits.totalBytes) + " when extracted.");
        }
    }
}

std::vector<ExtensionArchive::ListedEntry> ExtensionArchive::listedEntries(std::string_view listing) {
    std::vector<ListedEntry> entries;
    bool named = false;
    for (const auto raw : lines(listing)) {
        const auto line = trimSpacesAndTabs(raw);
        if (line.starts_with("Central directory entry")) {
            entries.emplace_back();
            named = false;
            continue;
        }
        if (entries.empty()) continue;
        auto& entry = entries.back();
        if (line.starts_with("compressed size:")) {
            entry.compressedSize = declaredSize(line).value_or(0);
        } else if (line.starts_with("uncompressed size:")) {
            // An unreadable size is taken as too large: the extraction limits would catch it, but
            // the check before it should not let it through as zero.
            entry.uncompressedSize = declaredSize(line).value_or(std::numeric_limits<std::int64_t>::max());
        } else if (line.starts_with("Unix file attributes")) {
            entry.unixMode = unixModeOctal(line);
        } else if (!named && !line.empty() && !line.starts_with('-')) {
            entry.name = std::string(line);
            named = true;
        }
    }
    return entries;
}

void ExtensionArchive::extract(ProcessRunner& runner, const fs::path& archive, const fs::path& stagingDir,
                               const Limits& limits) {
    // The tool's few lines of output count too; a page more is allowed for them.
    const std::int64_t writeLimit = limits.totalBytes + 4096;
    try {
        runner.run({.executableURL = unzipPath,
                    .arguments = {"-q", archive.string(), "-d", stagingDir.string()},
                    .environment = {},
                    .stdinText = std::nullopt,
                    .timeout = extractionTimeout,
                    .maxOutputBytes = extractionOutputLimit,
                    .diesWithParent = true,
                    .maxFileBytes = limits.entryBytes,
                    .maxWrittenBytes = writeLimit});
    } catch (const Error& failure) {
        if (!isToolFailure(failure, extractionTimeout)) throw;
        if (failure == ShellProcessRunner::writeLimitError(writeLimit)) {
            throw toolFailure(failure, "Archive is larger than the limit of " + megabytes(limits.totalBytes) +
                                           " when extracted.");
        }
        if (failure.code() == SIGXFSZ) {
            throw toolFailure(failure, "An archive entry is larger than the limit of " +
                                           megabytes(limits.entryBytes) + " when extracted.");
        }
        throw toolFailure(failure, aboutArchive(archive, extractionProblem(failure)));
    }
    // What actually arrived, whatever the tool counted.
    std::int64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(stagingDir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
    }
    if (total > limits.totalBytes) {
        throw refusal("Archive is larger than the limit of " + megabytes(limits.totalBytes) + " when extracted.");
    }
}

fs::path ExtensionArchive::packageRoot(const fs::path& stagingDir) {
    std::vector<std::string> candidates;
    for (const auto& entry : fs::directory_iterator(stagingDir)) {
        const auto name = entry.path().filename().string();
        std::error_code ec;
        if (!fs::is_directory(entry.symlink_status(ec)) || name.starts_with('.') || name == "__MACOSX") continue;
        candidates.push_back(name);
    }
    if (candidates.empty()) throw refusal("Archive contains no package folder.");
    if (candidates.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        throw refusal("Archive contains more than one package folder: " + text::join(candidates, ", ") + ".");
    }
    return stagingDir / candidates.front();
}

void ExtensionArchive::restrictPermissions(const fs::path& item) {
    const auto restrict = [](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
        mode_t mode = 0600;
        if (S_ISDIR(st.st_mode) || (st.st_mode & 0111) != 0) mode = 0700;
        if ((st.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0) {
            throw posixError(errorDomain, "Cannot set the permissions of \"" + path.string() + "\"", errno);
        }
    };
    restrict(item);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(item, ec))) return;
    for (auto it = fs::recursive_directory_iterator(item); it != fs::recursive_directory_iterator(); ++it) {
        restrict(it->path());
    }
}

void ExtensionArchive::refuseSpecialEntries(const fs::path& stagingDir) {
    // Not following links: a link to a folder must be reported, never walked into.
    for (auto it = fs::recursive_directory_iterator(stagingDir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) continue;
        const auto relative = it->path().lexically_relative(stagingDir).string();
        if (S_ISLNK(st.st_mode)) throw refusal("Archive contains a symbolic-link entry: " + relative);
        throw refusal("Archive contains a " + std::string(kindName(st.st_mode)) + " entry: " + relative);
    }
}

std::optional<std::string> ExtensionArchive::firstSymlinkEntry(std::string_view listing) {
    std::optional<std::string> current;
    for (const auto raw : lines(listing)) {
        const auto line = trimSpacesAndTabs(raw);
        if (line.starts_with("Central directory entry")) {
            current.reset();
        } else if (line.starts_with("Unix file attributes")) {
            const auto mode = unixModeOctal(line);
            if (mode && (*mode & 0170000) == 0120000) return current.value_or("unknown");
        } else if (!current && !line.empty() && !line.starts_with('-')) {
            current = std::string(line);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ExtensionArchive::unixModeOctal(std::string_view line) {
    const auto open = line.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = line.find(')', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    auto inside = line.substr(open + 1, close - open - 1);
    while (inside.starts_with(' ')) inside.remove_prefix(1);
    const auto word = inside.substr(0, inside.find(' '));
    if (word.empty()) return std::nullopt;
    std::int64_t mode = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), mode, 8);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return mode;
}

}  // namespace core
