/*
 * Computes SHA-256 digests over what an extension package holds on disk. The current scheme lists
 * the whole tree through a recursive walk, sorts the entries and streams each as a tagged,
 * length-prefixed record after the manifest. The legacy scheme streams the manifest, the scripts
 * it names and then the remaining visible files, without tags. Lookups by identifier or by action
 * find a manifest and hand it to one of the schemes, or hash a lone script's bytes directly. The
 * single-file lookup applies the same exclusion rule as the walk, so both agree on which files
 * count. No state is kept between calls, and a failure comes back as an empty result.
 */
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/ScriptAction.hpp"
#include "Core/Extensions/Trust/ContentFingerprint.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace fs = std::filesystem;
using Resolver = ExtensionPackageHashResolver;

// Any number other than 1 or 2 gives nothing, so a stored value is never cast to an enumerator
// that does not exist.
std::optional<HashScheme> hashSchemeFromRaw(std::int64_t raw) {
    if (raw == 1) return HashScheme::legacySkipsHidden;
    if (raw == 2) return HashScheme::includesHidden;
    return std::nullopt;
}

namespace {

// Upper bound of one read. A 200 KiB file needs at least four reads but still only one 64 KiB
// buffer.
constexpr std::size_t kChunk = 64 * 1024;

// Feeds the length as exactly eight bytes, highest first, so the digest does not depend on the
// machine's byte order. 258 becomes six zero bytes, then 01 and 02.
void appendLength(ContentFingerprint::Sha256Stream& stream, std::uint64_t length) {
    std::array<char, 8> bytes{};
    for (int i = 7; i >= 0; --i) {
        bytes[std::size_t(i)] = char(length & 0xFF);
        length >>= 8;
    }
    stream.update(std::string_view(bytes.data(), bytes.size()));
}

// Without the length in front, the fields "ab", "c" and "a", "bc" would feed identical bytes and
// give the same digest.
void appendLengthPrefixed(ContentFingerprint::Sha256Stream& stream, std::string_view field) {
    appendLength(stream, field.size());
    stream.update(field);
}

/// A regular file opened for streaming into a record. Its length is taken when it is opened.
struct OpenedFile {
    // Keeps the descriptor open from the size check to the last read, so both concern the same
    // file even if the path is replaced in between.
    UniqueFd handle;
    std::uint64_t size = 0;
};

std::optional<OpenedFile> openRegular(const std::string& path) {
    UniqueFd handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle) return std::nullopt;
    struct stat st{};
    // The check is made on the open descriptor rather than on the path, so it describes the very
    // file that will be read. The handle closes itself on this early return.
    if (::fstat(handle.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return OpenedFile{std::move(handle), std::uint64_t(st.st_size)};
}

/// Streams the opened file as a length-prefixed field into `stream`, and into `fileDigest` when
/// given. Every byte announced must arrive and no more: a file that changes size while it is read
/// fails, since the stream would no longer frame its records.
bool appendFileContent(const OpenedFile& file, ContentFingerprint::Sha256Stream& stream,
                       ContentFingerprint::Sha256Stream* fileDigest) {
    // The length goes in before the content, so after a failure below the stream already holds
    // part of a record and the caller must drop it.
    appendLength(stream, file.size);
    std::vector<char> buffer(kChunk);
    std::uint64_t total = 0;
    while (true) {
        const ssize_t got = ::read(file.handle.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the call before any byte arrived, so the read is simply
            // repeated.
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        total += std::uint64_t(got);
        // Checked before the piece is hashed: with an announced size of 10 and 12 bytes read, the
        // function fails without feeding the surplus.
        if (total > file.size) return false;
        const std::string_view piece(buffer.data(), std::size_t(got));
        stream.update(piece);
        if (fileDigest != nullptr) fileDigest->update(piece);
    }
    // A file that shrank ends the loop early and is caught here.
    return total == file.size;
}

// Works on the text alone and never asks the file system, so links stay unresolved. "a/b/../c/"
// becomes "a/c"; a lone "/" is kept.
std::string lexicalStandardize(const fs::path& path) {
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A directory that already ends in "/", such as the file system root, does not get a second one.
std::string joinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The generic visitor needs a relativePath member in every alternative of PackageEntry, including
// one added later.
std::string relativePathOf(const PackageEntry& entry) {
    return std::visit([](const auto& e) { return e.relativePath; }, entry);
}

// Goes depth first and appends to `out` in listing order; sorting is left to packageEntries.
// Folders add no entry of their own, so an empty folder leaves the digest unchanged, and sockets,
// pipes and devices match no branch. On false, `out` may be partly filled and must not be used.
bool walk(const std::string& directory, const std::string& prefix, std::vector<PackageEntry>& out) {
    const auto names = Resolver::rawNames(directory);
    if (!names) return false;
    // The exclusion rule needs to look up siblings, so the whole listing is indexed before the
    // first entry is judged.
    const std::set<std::string> nameSet(names->begin(), names->end());
    for (const auto& name : *names) {
        const auto full = joinPath(directory, name);
        // At the root the prefix is empty, which keeps a leading "/" out of the relative paths:
        // "a.txt", then "lib/a.txt" one level down.
        const auto relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0) continue;  // vanished since the listing
        if (S_ISREG(st.st_mode)) {
            // Only regular files can be excluded. A link named ".DS_Store" is still recorded, and
            // a folder of that name is still entered.
            if (!Resolver::isExcludedFromHash(name, directory, nameSet))
                out.emplace_back(PackageFileEntry{relative, fs::path(full)});
        } else if (S_ISLNK(st.st_mode)) {
            // Only the stored text counts; the link is never followed.
            std::array<char, 1025> target{};
            // readlink writes no terminating zero, so the string is built from the returned
            // length.
            const ssize_t length = ::readlink(full.c_str(), target.data(), 1024);
            out.emplace_back(PackageSymlinkEntry{relative, length < 0 ? std::string() : std::string(target.data(), std::size_t(length))});
        } else if (S_ISDIR(st.st_mode)) {
            if (!walk(full, relative, out)) return false;
        }
    }
    return true;
}

}  // namespace

bool Resolver::relativePathLess(const std::string& a, const std::string& b) {
    // UTF-8 byte order is scalar-value order, so comparing the NFC bytes orders by scalar values.
    const auto na = text::nfc(a);
    const auto nb = text::nfc(b);
    // std::string compares its bytes as unsigned, so non-ASCII characters sort after ASCII ones.
    if (na != nb) return na < nb;
    // An accented letter can be stored as one code point or as letter plus combining mark. Both
    // have the same NFC form, and the raw bytes then keep the order definite.
    return a < b;
}

std::string Resolver::resolvedRootPath(const Path& root) { return files::standardize(root).string(); }

std::optional<std::vector<std::string>> Resolver::rawNames(const std::string& directory) {
    DIR* handle = ::opendir(directory.c_str());
    if (handle == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        // Entering "." or ".." would make the recursive walks loop or climb out of the package.
        if (name == "." || name == "..") continue;
        // The view points into the dirent record, which a later readdir may overwrite, so the name
        // is copied here.
        names.emplace_back(name);
    }
    ::closedir(handle);
    return names;
}

std::optional<mode_t> Resolver::fileType(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // The mask drops the permission bits, so the result can be compared directly with S_IFREG and
    // its like.
    return st.st_mode & S_IFMT;
}

// Both the walk and hashedFile ask this method, so a change here alters the digest and the
// single-file answer together. "._run.sh" is excluded only while a regular file "run.sh" lies in
// the same folder; alone, it is hashed like any other file.
bool Resolver::isExcludedFromHash(std::string_view name, const std::string& directoryPath,
                                  const std::set<std::string>& namesInDirectory) {
    if (name == ".DS_Store") return true;
    // A bare "._" names no sibling and therefore is not excluded.
    if (name.size() > 2 && name.substr(0, 2) == "._") {
        const std::string sibling(name.substr(2));
        // The lookup compares the listed names byte for byte, whereas a file system that ignores
        // case would also accept a differently spelled sibling.
        if (!namesInDirectory.contains(sibling)) return false;
        const auto type = fileType(joinPath(directoryPath, sibling));
        // The type is empty when the sibling has vanished since the listing; the file then counts
        // as not excluded.
        return type && *type == S_IFREG;
    }
    return false;
}

std::optional<std::vector<PackageEntry>> Resolver::packageEntries(const Path& root) {
    std::vector<PackageEntry> entries;
    // One folder that cannot be listed voids the whole result, so a digest is never made from a
    // partial tree.
    if (!walk(resolvedRootPath(root), "", entries)) return std::nullopt;
    // Keys are computed once; listing order differs between file systems, so only the keys decide.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(text::nfc(relativePathOf(entries[i])), i);
    // This is the order of relativePathLess, but with each NFC form computed once instead of at
    // every comparison.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        return relativePathOf(entries[x.second]) < relativePathOf(entries[y.second]);
    });
    std::vector<PackageEntry> sorted;
    sorted.reserve(entries.size());
    // The entries may be moved only now, because the comparison above still reads their paths.
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

// The stream holds "M", name and bytes of the manifest, then per entry either "L", path and link
// text or "F", path and content, in sorted order. Each field carries its length. Changing a tag,
// the order or the framing changes every digest of this scheme.
std::optional<PackageDigest> Resolver::currentSchemePackageDigest(const Path& manifestURL) {
    const auto manifestBytes = files::readFile(manifestURL);
    if (!manifestBytes) return std::nullopt;
    const auto entries = packageEntries(manifestURL.parent_path());
    if (!entries) return std::nullopt;
    const std::string manifestName = manifestURL.filename().string();
    // The name passed in and the name on disk may differ in Unicode form, so the loop compares NFC
    // forms to recognise the manifest.
    const std::string manifestKey = text::nfc(manifestName);

    ContentFingerprint::Sha256Stream stream;
    PackageDigest digest;
    digest.files[manifestName] = ContentFingerprint::sha256Hex(*manifestBytes);
    stream.update("M");
    appendLengthPrefixed(stream, manifestName);
    appendLengthPrefixed(stream, *manifestBytes);
    for (const auto& entry : *entries) {
        if (const auto* link = std::get_if<PackageSymlinkEntry>(&entry)) {
            // The tag separates a link from a regular file that has the same path and whose
            // content equals the link text.
            stream.update("L");
            appendLengthPrefixed(stream, link->relativePath);
            appendLengthPrefixed(stream, link->target);
            continue;
        }
        const auto& file = std::get<PackageFileEntry>(entry);
        // Only a file directly in the root can match, since deeper relative paths contain a "/". A
        // manifest-named file in a subfolder is hashed normally.
        if (text::nfc(file.relativePath) == manifestKey) continue;  // already streamed first
        const auto opened = openRegular(file.path.string());
        // An unreadable file fails the whole digest here, while the legacy scheme leaves such a
        // file out.
        if (!opened) return std::nullopt;
        stream.update("F");
        appendLengthPrefixed(stream, file.relativePath);
        // Receives the content bytes alone, without path or length, so it is the plain digest of
        // that file.
        ContentFingerprint::Sha256Stream fileDigest;
        if (!appendFileContent(*opened, stream, &fileDigest)) return std::nullopt;
        digest.files[file.relativePath] = fileDigest.finishHex();
    }
    digest.hash = stream.finishHex();
    return digest;
}

std::optional<std::string> Resolver::currentSchemePackageHash(const Path& manifestURL) {
    auto digest = currentSchemePackageDigest(manifestURL);
    if (!digest) return std::nullopt;
    return std::move(digest->hash);
}

std::optional<std::string> Resolver::packageHash(const Path& manifestURL, const ExtensionMetadata&) {
    return currentSchemePackageHash(manifestURL);
}

namespace {

// Parents come before their sub-actions and repeats are kept. The legacy digest streams scripts in
// just this order, so a script named twice is streamed twice.
void collectScripts(const std::vector<ExtensionActionMetadata>& actions, std::vector<std::string>& out) {
    for (const auto& action : actions) {
        if (action.script && !action.script->empty()) out.push_back(*action.script);
        if (action.subActions) collectScripts(*action.subActions, out);
    }
}

// Gives one spelling for equal paths, so they can be compared in the `seen` set: "./a//b/" and
// "/a/b" both become "a/b", and "." becomes empty.
std::string normalizedRelativePath(const std::string& path) {
    auto text = lexicalStandardize(fs::path(path));
    if (text == ".") text.clear();
    if (!text.empty() && text.front() == '/') text.erase(0, 1);
    return text;
}

// Unlike walk, this passes over a folder it cannot list instead of failing, and it leaves links
// out.
void collectVisibleFiles(const std::string& directory, const std::string& prefix,
                         std::vector<std::pair<std::string, std::string>>& out) {
    const auto names = Resolver::rawNames(directory);
    if (!names) return;
    for (const auto& name : *names) {
        if (name.starts_with(".")) continue;  // hidden entries are neither reported nor entered
        const auto full = joinPath(directory, name);
        const auto relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            collectVisibleFiles(full, relative, out);
        else if (S_ISREG(st.st_mode))
            out.emplace_back(relative, full);
    }
}

}  // namespace

// Records here have no tag, just path and content, each with its length. Recorded digests of this
// scheme match only while the three stages, their order and the skipping rules stay as they are.
std::optional<std::string> Resolver::legacyPackageHash(const Path& manifestURL, const ExtensionMetadata& manifest) {
    const auto manifestBytes = files::readFile(manifestURL);
    if (!manifestBytes) return std::nullopt;
    const auto folder = manifestURL.parent_path();
    const std::string root = resolvedRootPath(folder);
    // The closing "/" matters for the prefix test below: with the root "/x/pkg", the path
    // "/x/pkg2/run.sh" must not pass as inside.
    const std::string rootPrefix = root.ends_with("/") ? root : root + "/";

    ContentFingerprint::Sha256Stream stream;
    const auto manifestName = normalizedRelativePath(manifestURL.filename().string());
    appendLengthPrefixed(stream, manifestName);
    appendLengthPrefixed(stream, *manifestBytes);
    // Starting with the manifest keeps the last stage from streaming it a second time.
    std::set<std::string> seen{manifestName};

    std::vector<std::string> scripts;
    collectScripts(manifest.actions, scripts);
    for (const auto& name : scripts) {
        const auto candidate = folder / name;
        if (!files::isWithin(candidate, fs::path(root))) continue;
        const auto resolved = files::standardize(candidate).string();
        if (!resolved.starts_with(rootPrefix)) continue;
        // Taken from the standardized path, so the record carries the script's location below the
        // resolved root and not the spelling used in the manifest.
        const auto relative = normalizedRelativePath(resolved.substr(rootPrefix.size()));
        // Noted before the file is opened, so the last stage does not pick up a script that is
        // skipped just below.
        seen.insert(relative);
        const auto opened = openRegular(resolved);
        if (!opened) continue;
        appendLengthPrefixed(stream, relative);
        if (!appendFileContent(*opened, stream, nullptr)) return std::nullopt;
    }

    std::vector<std::pair<std::string, std::string>> others;
    collectVisibleFiles(root, "", others);
    // Scripts already streamed are dropped here. A script in a hidden folder enters the digest
    // only through the manifest, since the listing does not report it.
    std::erase_if(others, [&](const auto& item) { return seen.contains(normalizedRelativePath(item.first)); });
    // Listing order varies between file systems, so without sorting the same package could give
    // different digests.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return relativePathLess(a.first, b.first); });
    for (const auto& [relative, path] : others) {
        // A file that cannot be opened is left out; one that fails half-read has already framed
        // part of a record, so the digest fails closed instead.
        const auto opened = openRegular(path);
        if (!opened) continue;
        appendLengthPrefixed(stream, normalizedRelativePath(relative));
        if (!appendFileContent(*opened, stream, nullptr)) return std::nullopt;
    }
    return stream.finishHex();
}

// Hashes the bare bytes up to the end of the file; with a single field, no length prefix is
// needed. For a folder the read fails, which gives no result.
std::optional<std::string> Resolver::fileHash(const Path& file) {
    UniqueFd handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle) return std::nullopt;
    ContentFingerprint::Sha256Stream stream;
    std::vector<char> buffer(kChunk);
    while (true) {
        const ssize_t got = ::read(handle.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        stream.update(std::string_view(buffer.data(), std::size_t(got)));
    }
    return stream.finishHex();
}

std::optional<std::string> Resolver::declaredIdentifier(const Path& scriptFile) {
    const auto bytes = files::readFile(scriptFile);
    // Content that is not valid UTF-8, such as a compiled program, is turned away before any line
    // is examined.
    if (!bytes || !text::isValidUTF8(*bytes)) return std::nullopt;
    std::size_t start = 0;
    for (int line = 0; line < 50 && start <= bytes->size(); ++line) {
        std::size_t end = bytes->find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes->size();
        std::string_view piece(bytes->data() + start, end - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        // The line was trimmed first, so an indented comment counts too. "  # Identifier:  com.a.b
        // " yields "com.a.b".
        if (piece.starts_with("# Identifier:") || piece.starts_with("// Identifier:") ||
            piece.starts_with("// identifier:")) {
            // The first colon is the one in the matched prefix, so a value with colons of its own
            // stays whole.
            auto value = piece.substr(piece.find(':') + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            // The first matching line decides, even if its value is empty.
            return std::string(value);
        }
        // The last line has no line break after it, so there is nothing left to step over.
        if (end == bytes->size()) break;
        start = end + 1;
    }
    return std::nullopt;
}

// The identifier derived from the file name is tried first, which spares reading the file:
// "hello.sh" answers to "com.custom.hello.sh". Only then is the header comment consulted.
bool Resolver::standaloneScript(const Path& scriptFile, std::string_view packageID) {
    if (text::canonicallyEqual("com.custom." + scriptFile.filename().string(), packageID)) return true;
    const auto declared = declaredIdentifier(scriptFile);
    return declared && text::canonicallyEqual(*declared, packageID);
}

// Goes through the folder in listing order, and the first item that answers to the identifier
// decides. If hashing that item fails, the result is empty and no later item is tried.
std::optional<std::string> Resolver::packageHash(std::string_view packageID, const Path& extensionsFolder) {
    const auto names = rawNames(extensionsFolder.string());
    if (!names) return std::nullopt;
    for (const auto& name : *names) {
        const auto item = extensionsFolder / name;
        struct stat st{};
        // stat follows links, unlike the lstat used inside packages, so an item that is a link is
        // judged by its target.
        if (::stat(item.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (standaloneScript(item, packageID)) return fileHash(item);
            continue;
        }
        const auto manifestURL = ExtensionManifestStore::manifestFileURL(item);
        if (!manifestURL) continue;
        const auto manifest = ExtensionManifestStore::readManifest(*manifestURL);
        if (!manifest || !text::canonicallyEqual(manifest->identifier, packageID)) continue;
        return currentSchemePackageHash(*manifestURL);
    }
    return std::nullopt;
}

namespace {

/// The name of `piece` as stored in `directory`, found by identity, with the entry's `lstat`.
std::optional<std::pair<std::string, struct stat>> onDiskName(const std::string& directory, const std::string& piece) {
    // The file system may accept a spelling other than the stored one, for instance "Main.js" for
    // "main.js". The entry is looked up as given first, and the listing is then searched for the
    // same device and inode.
    struct stat first{};
    if (::lstat(joinPath(directory, piece).c_str(), &first) != 0) return std::nullopt;
    const auto names = Resolver::rawNames(directory);
    if (!names) return std::nullopt;
    for (const auto& name : *names) {
        struct stat st{};
        if (::lstat(joinPath(directory, name).c_str(), &st) != 0) continue;
        if (st.st_dev == first.st_dev && st.st_ino == first.st_ino) return std::make_pair(name, first);
    }
    return std::nullopt;
}

}  // namespace

// Turns the path into pieces below the root and follows them folder by folder with lstat. The
// relative path returned is built from stored names, so it has the form that packageEntries
// produces.
std::optional<HashedFile> Resolver::hashedFile(const Path& file, const Path& packageRoot) {
    const std::string resolvedRoot = resolvedRootPath(packageRoot);
    // The caller may give the file under the resolved root or under the root as written. With a
    // root "/link" that resolves to "/data/p", both "/link/a.js" and "/data/p/a.js" reduce to
    // "a.js".
    const std::string plainRoot = lexicalStandardize(packageRoot);
    // Only the text is normalized. Resolving links here would hide them from the checks in the
    // loop below.
    const std::string filePath = lexicalStandardize(file);
    std::string relative;
    if (filePath.starts_with(resolvedRoot + "/"))
        relative = filePath.substr(resolvedRoot.size() + 1);
    else if (filePath.starts_with(plainRoot + "/"))
        relative = filePath.substr(plainRoot.size() + 1);
    else
        return std::nullopt;

    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto slash = relative.find('/', start);
        pieces.push_back(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // From here on, each piece names exactly one entry directly inside its folder.
    for (const auto& piece : pieces)
        if (piece.empty() || piece == "." || piece == "..") return std::nullopt;

    std::string directory = resolvedRoot;
    std::string onDiskRelative;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto found = onDiskName(directory, pieces[i]);
        if (!found) return std::nullopt;
        const auto& [name, st] = *found;
        onDiskRelative += (i == 0 ? "" : "/") + name;
        const auto full = joinPath(directory, name);
        if (i + 1 < pieces.size()) {
            if (!S_ISDIR(st.st_mode)) return std::nullopt;  // a link to a folder is refused too
            directory = full;
            continue;
        }
        // The last piece must be a regular file itself; a link fails because its type comes from
        // lstat.
        if (!S_ISREG(st.st_mode) || ::access(full.c_str(), R_OK) != 0) return std::nullopt;
        const auto names = rawNames(directory);
        if (!names) return std::nullopt;
        if (isExcludedFromHash(name, directory, std::set<std::string>(names->begin(), names->end())))
            return std::nullopt;
        return HashedFile{FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}, onDiskRelative};
    }
    return std::nullopt;
}

// With a manifest, the root is the manifest's folder and the current scheme applies. Without one,
// only a script action has a digest.
std::optional<Resolver::RootedDigest> Resolver::packageDigest(const Action& action, const Path& extensionsFolder) {
    const auto located = ExtensionManifestStore::locateManifest(action, extensionsFolder);
    if (!located) {
        // A script action without a manifest is a standalone script.
        if (const auto* script = dynamic_cast<const ScriptAction*>(&action)) return standaloneDigest(script->scriptURL());
        return std::nullopt;
    }
    auto digest = currentSchemePackageDigest(located->manifestURL);
    if (!digest) return std::nullopt;
    return RootedDigest{located->manifestURL.parent_path(), std::move(*digest)};
}

std::optional<std::string> Resolver::legacyPackageHash(const Action& action, const Path& extensionsFolder) {
    const auto located = ExtensionManifestStore::locateManifest(action, extensionsFolder);
    // There is no fallback for standalone scripts here, because the legacy scheme starts from a
    // manifest.
    if (!located) return std::nullopt;
    return legacyPackageHash(located->manifestURL, located->manifest);
}

std::optional<Resolver::RootedDigest> Resolver::standaloneDigest(const Path& scriptFile) {
    auto hash = fileHash(scriptFile);
    if (!hash) return std::nullopt;
    // No tags or lengths are mixed in, so the value equals what packageHash returns when it finds
    // the same script by identifier.
    PackageDigest digest{*hash, {{scriptFile.filename().string(), *hash}}};
    return RootedDigest{scriptFile.parent_path(), std::move(digest)};
}

// Runs the whole hashedFile lookup, which lists a folder for each level of the path, so it is
// costly to call in a loop.
bool Resolver::isHashedRegularFile(const Path& file, const Path& packageRoot) {
    return hashedFile(file, packageRoot).has_value();
}

}  // namespace core
