#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <cstdint>
#include <utility>

#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/System/Posix.hpp"

namespace core {

/// Why a verified read refused a file.
class ExtensionIntegrityError : public std::exception {
  public:
    enum class Kind {
        notAPackageFile,  // carries the file's last path component
        filesChanged,     // carries the relative path that failed
        notRegistered,    // carries the file's last path component; its package was not accepted
    };
    ExtensionIntegrityError(Kind kind, std::string carried) : kind_(kind), carried_(std::move(carried)) {}

    Kind kind() const noexcept { return kind_; }
    const std::string& carried() const noexcept { return carried_; }
    /// The user's message; the carried text is not part of it.
    std::string description() const;
    const char* what() const noexcept override;

    bool operator==(const ExtensionIntegrityError& other) const {
        return kind_ == other.kind_ && carried_ == other.carried_;
    }

  private:
    Kind kind_;
    std::string carried_;
};

/// A script file that passed its check, still open, and a sealed in-memory copy of the very
/// bytes that were verified. Running the copy runs exactly those bytes: the file itself can still
/// be written in place after the check, the copy cannot be written at all.
struct VerifiedFile {
    UniqueFd descriptor;  // the package file, read-only, close-on-exec
    std::string bytes;
    HashedFile file;
    UniqueFd sealedCopy;  // a memfd holding `bytes`, sealed against any change; close-on-exec
};

/// The per-file digests of every accepted package, checked on every read of a script for
/// execution. Filled on the main thread, read from any thread; all state sits behind one lock.
class ExtensionIntegrity {
  public:
    using Path = std::filesystem::path;
    using FileDigests = std::map<std::string, std::string>;  // relative path -> digest
    using MismatchHandler = std::function<void(const std::string& rootKey)>;

    ExtensionIntegrity() = default;
    static ExtensionIntegrity& shared();

    /// The root with links resolved and standardised: every root is keyed this way.
    static std::string rootKey(const Path& root);

    void registerRoot(const Path& root, FileDigests files);
    /// Replaces every registered root in one step, so no read ever sees an empty registry between
    /// a reset and the registrations that follow it.
    void replaceAll(const std::map<Path, FileDigests>& roots);
    void reset();
    void setMismatchHandler(MismatchHandler handler);
    bool isRegistered(const Path& root) const;

    /// Throws `filesChanged` (after calling the handler) when the root is registered and the bytes
    /// are not the ones recorded under the relative path. An unregistered root passes.
    void verify(std::string_view bytes, const Path& root, const std::string& relativePath) const;

    /// Checks every file registered for the package root against its digest: a script may read
    /// any of them (a library it sources), so all must still be the approved bytes before a run.
    /// A file whose identity (device, inode, size, change time) is the one seen at its last
    /// successful check costs one stat; any other is read and hashed. Throws `filesChanged`
    /// (after calling the handler) on the first file that is missing or differs. An unregistered
    /// root passes.
    void verifyPackageFiles(const Path& root) const;

    /// Opens the file without following links, checks it is the file that was resolved inside the
    /// package, checks the package's other files (`verifyPackageFiles`), reads the file once,
    /// verifies those bytes and seals a copy of them. A root that is not registered is refused:
    /// only accepted packages run.
    static VerifiedFile openVerified(const Path& file, const Path& packageRoot, const ExtensionIntegrity& registry);
    static std::string readVerified(const Path& file, const Path& packageRoot, const ExtensionIntegrity& registry);

  private:
    struct CheckedFile {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t changeSeconds = 0;
        std::int64_t changeNanoseconds = 0;
        std::string digest;  // the digest it was found to match
        bool operator==(const CheckedFile&) const = default;
    };

    mutable std::mutex lock_;
    std::map<std::string, FileDigests> digests_;
    /// Root key and relative path -> the file as last found intact. Cleared whenever the
    /// registered digests change.
    mutable std::map<std::pair<std::string, std::string>, CheckedFile> checked_;
    MismatchHandler onMismatch_;
};

}  // namespace core
