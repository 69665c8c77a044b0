/*
 * Keeps the digests recorded for each accepted package and compares files with them before a
 * script is run. A root is first turned into a resolved key, under which its digests and the cache
 * of files already found intact are stored, both behind one lock. Opening a script ties the
 * descriptor to the file resolved inside the package, reads it once, checks those bytes, then
 * checks the package's recorded files, and last copies the bytes into a sealed memory file. A
 * mismatch calls the handler and then throws. Packages must be registered first, because the two
 * verify methods let an unknown root pass.
 */
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Core/Extensions/Trust/ContentFingerprint.hpp"

namespace core {

namespace {

constexpr std::string_view kNotAPackageFile =
    "The extension script must be a regular file inside the extension, not a symbolic link.";
constexpr std::string_view kFilesChanged =
    "This extension's files changed after you turned it on. It was turned off; review it in Settings.";
constexpr std::string_view kNotRegistered =
    "This extension's scripts can only run after you turn it on; review it in Settings.";

// A package's recorded digests and the mismatch handler, copied under the registry's lock:
// hashing and the handler then run unlocked, since the handler may call back into the registry.
struct RecordedPackage {
    std::optional<ExtensionIntegrity::FileDigests> files;
    ExtensionIntegrity::MismatchHandler handler;
};

RecordedPackage recordedPackage(std::mutex& lock, const std::map<std::string, ExtensionIntegrity::FileDigests>& digests,
                                const ExtensionIntegrity::MismatchHandler& onMismatch, const std::string& key) {
    std::lock_guard guard(lock);
    RecordedPackage recorded{std::nullopt, onMismatch};
    // No entry leaves the optional empty, which callers treat as unregistered; an entry with an
    // empty map still counts as registered.
    if (const auto found = digests.find(key); found != digests.end()) recorded.files = found->second;
    return recorded;
}

// A memfd holding `bytes`, executable, with every seal that keeps it as it is now.
UniqueFd sealedCopy(std::string_view bytes, const std::string& name) {
#ifndef MFD_EXEC
    constexpr unsigned kExec = 0x0010U;
#else
    constexpr unsigned kExec = MFD_EXEC;
#endif
    // Kernels that restrict executable memfds want it asked for; older ones do not know the flag.
    UniqueFd fd(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | kExec));
    // EINVAL is how a kernel rejects a flag it does not know, so only that error leads to a second
    // try without it.
    if (fd.get() < 0 && errno == EINVAL) fd.reset(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0) return {};
    std::size_t written = 0;
    // A write may take only part of the data, so the loop continues from the count already
    // written; a result of zero gives up rather than spinning.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        written += std::size_t(n);
    }
    if (::fchmod(fd.get(), 0500) != 0) return {};
    // Seals come after the last write, since F_SEAL_WRITE would make writing fail. F_SEAL_SEAL
    // then fixes the set of seals itself.
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return {};
    return fd;
}

}  // namespace

std::string ExtensionIntegrityError::description() const { return std::string(what()); }

// The messages are string literals, so the returned pointers are null-terminated and stay valid
// after the exception is gone.
const char* ExtensionIntegrityError::what() const noexcept {
    switch (kind_) {
        case Kind::notAPackageFile: return kNotAPackageFile.data();
        case Kind::filesChanged: return kFilesChanged.data();
        case Kind::notRegistered: return kNotRegistered.data();
    }
    return kNotAPackageFile.data();
}

ExtensionIntegrity& ExtensionIntegrity::shared() {
    static ExtensionIntegrity instance;
    return instance;
}

std::string ExtensionIntegrity::rootKey(const Path& root) { return ExtensionPackageHashResolver::resolvedRootPath(root); }

void ExtensionIntegrity::registerRoot(const Path& root, FileDigests files) {
    // Resolving the key happens before the lock is taken, so other threads do not wait for it.
    auto key = rootKey(root);
    std::lock_guard guard(lock_);
    digests_[std::move(key)] = std::move(files);
    checked_.clear();
}

void ExtensionIntegrity::replaceAll(const std::map<Path, FileDigests>& roots) {
    // Keys are resolved on the file system before the lock is taken; the swap itself is one step.
    std::map<std::string, FileDigests> next;
    // Two paths that resolve to the same key share one entry, and the later one in map order wins.
    for (const auto& [root, files] : roots) next[rootKey(root)] = files;
    std::lock_guard guard(lock_);
    // After the swap `next` holds the old digests. It was declared before the guard, so they are
    // freed once the lock is released.
    digests_.swap(next);
    checked_.clear();
}

void ExtensionIntegrity::reset() {
    std::lock_guard guard(lock_);
    digests_.clear();
    checked_.clear();
}

void ExtensionIntegrity::setMismatchHandler(MismatchHandler handler) {
    std::lock_guard guard(lock_);
    onMismatch_ = std::move(handler);
}

bool ExtensionIntegrity::isRegistered(const Path& root) const {
    const auto key = rootKey(root);
    std::lock_guard guard(lock_);
    return digests_.contains(key);
}

void ExtensionIntegrity::verify(std::string_view bytes, const Path& root, const std::string& relativePath) const {
    const auto key = rootKey(root);
    const auto package = recordedPackage(lock_, digests_, onMismatch_, key);
    const auto& files = package.files;
    const auto& handler = package.handler;
    if (!files) return;
    // A path with no recorded digest counts as a mismatch, just like differing bytes, and is not
    // hashed at all.
    if (const auto recorded = files->find(relativePath);
        recorded != files->end() && recorded->second == ContentFingerprint::sha256Hex(bytes))
        return;
    // The handler gets the resolved key, not the path the caller passed, and runs before the throw
    // with the lock free.
    if (handler) handler(key);
    throw ExtensionIntegrityError(ExtensionIntegrityError::Kind::filesChanged, relativePath);
}

void ExtensionIntegrity::verifyPackageFiles(const Path& root) const {
    const auto key = rootKey(root);
    const auto package = recordedPackage(lock_, digests_, onMismatch_, key);
    const auto& files = package.files;
    const auto& handler = package.handler;
    if (!files) return;
    const auto changed = [&](const std::string& relativePath) {
        if (handler) handler(key);
        return ExtensionIntegrityError(ExtensionIntegrityError::Kind::filesChanged, relativePath);
    };
    // The files are looked up relative to this descriptor, so they all come from the same folder
    // even if its path is renamed or replaced during the loop.
    UniqueFd folder(::open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // With no folder there is no single failing file, so the error carries the first recorded
    // path, or an empty string when none is recorded.
    if (!folder) throw changed(files->empty() ? std::string() : files->begin()->first);
    // The digest is part of the identity, so an entry stored for an older digest cannot match
    // after the package is registered with new ones.
    const auto identity = [](const struct stat& st, const std::string& digest) {
        return CheckedFile{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                           std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec), digest};
    };
    for (const auto& [relativePath, digest] : *files) {
        struct stat st {};
        // A link in place of the file is not followed; it fails the regular-file test and counts
        // as a change.
        if (::fstatat(folder.get(), relativePath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            throw changed(relativePath);
        }
        const auto seen = identity(st, digest);
        {
            std::lock_guard guard(lock_);
            const auto found = checked_.find({key, relativePath});
            if (found != checked_.end() && found->second == seen) continue;
        }
        // New, or touched since: hash what the descriptor holds, and remember it under the
        // identity it had before the read, only when the read did not overlap a change.
        UniqueFd file(::openat(folder.get(), relativePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat before {};
        // The name may point to another file since the stat above, so the type is tested again on
        // the open descriptor, and `before` describes the file really read.
        if (!file || ::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode)) throw changed(relativePath);
        ContentFingerprint::Sha256Stream stream;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw changed(relativePath);
            if (got == 0) break;
            // Only the bytes just read are fed, not the whole buffer: a 150000-byte file read in
            // full blocks gives 65536, 65536 and 18928.
            stream.update(std::string_view(buffer.data(), std::size_t(got)));
        }
        if (stream.finishHex() != digest) throw changed(relativePath);
        struct stat after {};
        // If the size or change time moved during the read, the digest still passed but nothing is
        // cached, so the next check hashes the file again.
        if (::fstat(file.get(), &after) == 0 && identity(after, digest) == identity(before, digest)) {
            std::lock_guard guard(lock_);
            checked_[{key, relativePath}] = identity(before, digest);
        }
    }
}

VerifiedFile ExtensionIntegrity::openVerified(const Path& file, const Path& packageRoot,
                                              const ExtensionIntegrity& registry) {
    const std::string name = file.filename().string();
    auto refuse = [&name] { return ExtensionIntegrityError(ExtensionIntegrityError::Kind::notAPackageFile, name); };
    // This test has to come first, because `verify` and `verifyPackageFiles` return quietly for a
    // root they do not know.
    if (!registry.isRegistered(packageRoot))
        throw ExtensionIntegrityError(ExtensionIntegrityError::Kind::notRegistered, name);
    const auto hashed = ExtensionPackageHashResolver::hashedFile(file, packageRoot);
    if (!hashed) throw refuse();
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) throw refuse();
    struct stat st{};
    // Device and inode must equal those found when the path was resolved inside the package; a
    // file swapped in between resolving and opening is refused.
    if (::fstat(descriptor.get(), &st) != 0 || std::uint64_t(st.st_dev) != hashed->identity.device ||
        std::uint64_t(st.st_ino) != hashed->identity.inode || !S_ISREG(st.st_mode))
        throw refuse();
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        const ssize_t got = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throw refuse();
        }
        if (got == 0) break;
        bytes.append(buffer.data(), std::size_t(got));
    }
    // The check runs on the bytes in memory, the same ones that are sealed and returned, so a
    // later write to the file cannot alter what was checked.
    registry.verify(bytes, packageRoot, hashed->relativePath);
    registry.verifyPackageFiles(packageRoot);
    auto copy = sealedCopy(bytes, name);
    if (!copy) throw posixError("Velloq.Files", "Cannot prepare \"" + name + "\" to run", errno);
    // The sealed copy is made before this point because `bytes` is moved out here.
    return VerifiedFile{std::move(descriptor), std::move(bytes), *hashed, std::move(copy)};
}

std::string ExtensionIntegrity::readVerified(const Path& file, const Path& packageRoot,
                                             const ExtensionIntegrity& registry) {
    // All checks of `openVerified` apply, including the sealed copy, so a failure there throws
    // here too. Both descriptors belong to the temporary and are gone on return.
    return openVerified(file, packageRoot, registry).bytes;
}

}  // namespace core
