#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {
class ExtensionManager;
}

namespace app {

/// The files and trust records a manifest save touches (Core's in the application, a recording
/// fake in tests). Main thread.
class ManifestFilesPort {
public:
    virtual ~ManifestFilesPort() = default;
    /// The package's digest as it is on disk now; none when it cannot be read.
    virtual std::optional<std::string> digest(const std::string& packageID) = 0;
    /// Writes atomically. Throws core::Error.
    virtual void write(const core::ExtensionMetadata& manifest, const std::filesystem::path& file) = 0;
    /// Trusts the package again when it was trusted and `digestBeforeEdit` is its recorded
    /// digest, else only reloads it; `done` runs on a later main-thread turn.
    virtual void retrust(const std::string& packageID, const std::optional<std::string>& digestBeforeEdit,
                         std::function<void()> done) = 0;
};

/// Writes edited manifests one package at a time: a save waits for the previous save of its
/// package (its write and re-trust) to finish, and a save still waiting is replaced by a newer
/// one of the same file. Each save is digest, write, re-trust, so a package someone changed
/// behind the user's back is never trusted by an edit. Main thread; a pending queue keeps the
/// saver alive until it has drained.
class ManifestSaver final : public std::enable_shared_from_this<ManifestSaver> {
public:
    /// The write's error text, or none once written.
    using Completion = std::function<void(std::optional<std::string> error)>;

    explicit ManifestSaver(std::shared_ptr<ManifestFilesPort> files) : files_(std::move(files)) {}
    ManifestSaver(const ManifestSaver&) = delete;
    ManifestSaver& operator=(const ManifestSaver&) = delete;

    void save(core::ExtensionMetadata manifest, std::filesystem::path file, Completion done = {});
    bool isBusy(const std::string& packageID) const;

private:
    struct Job {
        core::ExtensionMetadata manifest;
        std::filesystem::path file;
        std::vector<Completion> completions;
    };
    struct Queue {
        bool running = false;
        std::deque<Job> waiting;
    };

    void runNext(const std::string& packageID);

    std::shared_ptr<ManifestFilesPort> files_;
    std::map<std::string, Queue> queues_;
};

/// The port over Core's manifest store and extension manager for the packages of `folder`.
std::shared_ptr<ManifestFilesPort> makeCoreManifestFiles(core::ExtensionManager& extensions,
                                                         std::filesystem::path folder);

}  // namespace app
