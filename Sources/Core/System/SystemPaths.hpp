#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace core {

/// The folders and files the system keeps its data in, worked out once and passed to whoever
/// needs them (start-up makes it with `forCurrentUser`, a test with `under` its own folder).
/// Nothing is created on making it; each user of a folder creates it (mode 0700) when it writes.
struct SystemPaths {
    using Path = std::filesystem::path;

    /// "~/.quorinaction": rules, secrets, extensions, custom icons, outputs, extension data.
    Path appFolder;
    Path rulesFile;
    Path secretsFile;
    Path extensionsDirectory;
    Path customIconsDirectory;
    /// Files scripts hand over (outputs of actions); purged by age.
    Path outputsDirectory;
    /// The root of the per-extension data folders.
    Path extensionDataRoot;
    /// "$XDG_CONFIG_HOME/QuorinAction": the user-defaults file.
    Path configurationDirectory;
    /// "$XDG_STATE_HOME/QuorinAction": log files.
    Path logDirectory;
    /// The private per-user temporary folder: "$XDG_RUNTIME_DIR/velloq", else
    /// "~/.cache/velloq/tmp". Never a predictable name in the shared /tmp.
    Path temporaryDirectory;

    /// The folders of the user this process runs for, from HOME and the XDG variables.
    static SystemPaths forCurrentUser();
    /// The same layout below `home`, with the XDG defaults and no runtime folder.
    static SystemPaths under(const Path& home);

    /// The data folder of one extension under `extensionDataRoot`: every character outside
    /// "a-zA-Z0-9._-" becomes "_", and a name of dots only gets "_" in front. With `create`
    /// the folder and its missing parents are made with mode 0700; nothing on failure.
    std::optional<Path> extensionDataDirectory(std::string_view identifier, bool create) const;

    bool operator==(const SystemPaths&) const = default;
};

}  // namespace core
