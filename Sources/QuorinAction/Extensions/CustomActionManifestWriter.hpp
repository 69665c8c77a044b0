#pragma once

#include <filesystem>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace app {

/// Saves a user's custom action as a one-action extension package: a folder named after the
/// action's identifier inside the extensions folder, holding "velloq.json". The folder watcher
/// then loads it like any package; it is not trusted by being written (the user enables it).
class CustomActionManifestWriter final {
public:
    static constexpr const char* errorDomain = "CustomActionManifestWriter";

    CustomActionManifestWriter() = delete;

    /// Writes the manifest (pretty JSON, sorted keys) atomically, the folders 0700 and the file
    /// 0600, replacing an earlier one; answers its path. Throws core::Error (`errorDomain`, 1)
    /// when the identifier is not one plain path component ("/", NUL, "." and ".." are refused)
    /// or the package folder is not a real folder; file-system errors unchanged.
    static std::filesystem::path write(const core::CustomAction& action, const std::filesystem::path& folder);

    /// The package: identifier and name from the action, one entry with its id, title, icon and
    /// the type and payload of its kind; nothing else.
    static core::ExtensionMetadata metadata(const core::CustomAction& action);
};

}  // namespace app
