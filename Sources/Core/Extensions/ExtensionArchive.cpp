#include "Core/Extensions/ExtensionArchive.hpp"

#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "Core/Selection/Constants.hpp"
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

bool climbsOut(std::string_view entry) {
    return entry.starts_with('/') || entry.find("../") != std::string_view::npos ||
           entry.find("/..") != std::string_view::npos || entry == "..";
}

std::string_view kindName(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

}  // namespace

void ExtensionArchive::validateZipEntries(ProcessRunner& runner, const fs::path& archive, const fs::path& stagingDir) {
    const auto names = runner.run(listing(archive, {"-Z1"}));
    if (names.stdoutTruncated) throw refusal(std::string(kTooManyEntries));
    std::vector<std::string> entries;
    for (const auto line : lines(names.stdout)) {
        auto entry = text::trim(line);
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    // Counted before any entry is looked at: each path test touches the file system.
    if (entries.size() > maxEntryCount) throw refusal(std::string(kTooManyEntries));
    for (const auto& entry : entries) {
        if (climbsOut(entry)) throw refusal("Archive contains an unsafe entry path: " + entry);
        if (!Constants::isPathSafe(stagingDir / entry, stagingDir)) {
            throw refusal("Archive entry is outside staging directory: " + entry);
        }
    }

    const auto verbose = runner.run(listing(archive, {"-Z", "-v"}));
    if (verbose.stdoutTruncated) throw refusal(std::string(kTooManyEntries));
    if (const auto link = firstSymlinkEntry(verbose.stdout)) {
        throw refusal("Archive contains a symbolic-link entry: " + *link);
    }
}

void ExtensionArchive::extract(ProcessRunner& runner, const fs::path& archive, const fs::path& stagingDir) {
    runner.run({.executableURL = unzipPath,
                .arguments = {"-q", archive.string(), "-d", stagingDir.string()},
                .environment = {},
                .stdinText = std::nullopt,
                .timeout = extractionTimeout,
                .maxOutputBytes = extractionOutputLimit});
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
