#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Support/TestEnvironment.hpp"

namespace testsupport {

/// An extension package on disk whose files are accepted in a registry of its own, as the
/// extension manager accepts an enabled package.
class ScriptPackage {
  public:
    explicit ScriptPackage(const std::string& name = "pkg") : root_(home() / "extensions" / name) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        registry_.setMismatchHandler([this](const std::string&) { ++mismatches_; });
    }
    ~ScriptPackage() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    ScriptPackage(const ScriptPackage&) = delete;
    ScriptPackage& operator=(const ScriptPackage&) = delete;

    const std::filesystem::path& root() const { return root_; }
    core::ExtensionIntegrity& registry() { return registry_; }
    int mismatches() const { return mismatches_; }

    /// Writes a file (and its folders) below the root.
    std::filesystem::path write(const std::string& relative, const std::string& content) {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        return file;
    }
    /// Records the digest of every hashed file now on disk: the package is accepted as it is.
    void accept() {
        core::ExtensionIntegrity::FileDigests digests;
        const auto entries = core::ExtensionPackageHashResolver::packageEntries(root_);
        for (const auto& entry : entries.value()) {
            if (const auto* file = std::get_if<core::PackageFileEntry>(&entry)) {
                digests[file->relativePath] = core::ExtensionPackageHashResolver::fileHash(file->path).value();
            }
        }
        registry_.registerRoot(root_, std::move(digests));
    }

  private:
    std::filesystem::path root_;
    core::ExtensionIntegrity registry_;
    int mismatches_ = 0;
};

}  // namespace testsupport
