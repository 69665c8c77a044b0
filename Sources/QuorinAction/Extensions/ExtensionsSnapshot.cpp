/*
 * Walks the extensions folder with an explicit stack and turns what the file system reports into
 * one comparable map. `build` lists the root before anything else, so a failure there yields no
 * snapshot, while a folder that fails deeper down becomes an entry. `signature` renders everything
 * that is not a folder as text, so comparing two snapshots is plain string comparison.
 */
#include "QuorinAction/Extensions/ExtensionsSnapshot.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "Core/Extensions/ExtensionScanner.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

using Resolver = core::ExtensionPackageHashResolver;

constexpr std::size_t kLinkTargetLimit = 1024;

void appendNumber(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// A regular file of 12 bytes, inode 7, modified at 5 s and 3 ns gives "32768:12:7:5000000003".
// Permission bits are masked out, so changing them alone leaves the text as it was.
std::string signature(const std::string& path, const struct stat& info) {
    std::string text;
    text.reserve(64);
    appendNumber(text, static_cast<std::uint16_t>(info.st_mode & S_IFMT));
    text += ':';
    appendNumber(text, static_cast<std::uint64_t>(info.st_size));
    text += ':';
    appendNumber(text, static_cast<std::uint64_t>(info.st_ino));
    text += ':';
    appendNumber(text, static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000ull +
                           static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
    if (S_ISLNK(info.st_mode)) {
        char target[kLinkTargetLimit];
        // `readlink` adds no terminating zero and cuts a longer target at the buffer size, hence
        // the use of the returned length.
        const auto length = ::readlink(path.c_str(), target, sizeof target);
        text += ':';
        if (length > 0) text += core::text::decodeUTF8Lossy(std::string_view(target, static_cast<std::size_t>(length)));
    }
    return text;
}

}  // namespace

std::optional<ExtensionsSnapshot> ExtensionsSnapshot::build(const std::filesystem::path& folder) {
    const auto root = core::files::standardize(folder).string();
    const auto type = Resolver::fileType(root);
    if (!type || !S_ISDIR(*type)) return std::nullopt;
    auto names = Resolver::rawNames(root);
    if (!names) return std::nullopt;

    ExtensionsSnapshot snapshot;
    // Folders still to walk: (absolute path, relative path, names when already listed).
    struct Pending {
        std::string path;
        std::string relative;
        std::optional<std::vector<std::string>> names;
    };
    // The root carries the names already read, so it is listed once; subfolders are listed when
    // popped.
    std::vector<Pending> stack{{root, "", std::move(names)}};
    while (!stack.empty()) {
        auto current = std::move(stack.back());
        stack.pop_back();
        auto listed = current.names ? std::move(current.names) : Resolver::rawNames(current.path);
        if (!listed) {
            // Recorded rather than skipped, so a folder that becomes unreadable, or readable
            // again, changes the snapshot.
            snapshot.files[current.relative] = "unreadable";
            continue;
        }
        const bool atTop = current.relative.empty();
        for (const auto& name : *listed) {
            if (name == ".DS_Store") continue;
            if (atTop && core::ExtensionScanner::isInstallStaging(name)) continue;
            auto path = current.path + "/" + name;
            auto relative = atTop ? name : current.relative + "/" + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;  // gone since the listing
            if (S_ISDIR(info.st_mode)) {
                stack.push_back({std::move(path), std::move(relative), std::nullopt});
                continue;
            }
            snapshot.files.emplace(std::move(relative), signature(path, info));
        }
    }
    return snapshot;
}

}  // namespace app
