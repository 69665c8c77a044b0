#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

/// File-system helpers: the user's folders, path standardising, atomic writes and private
/// folders. Folders the system creates for itself are 0700, its private files 0600.
namespace core::files {

namespace fs = std::filesystem;

/// $HOME, else the password database's home folder.
fs::path homeDirectory();
/// "~" or "~/..." expanded to the home folder; other paths unchanged.
fs::path expandTilde(std::string_view path);

/// $XDG_CONFIG_HOME, else ~/.config.
fs::path configHome();
/// $XDG_STATE_HOME, else ~/.local/state.
fs::path stateHome();
/// A private per-user temporary folder, created 0700: $XDG_RUNTIME_DIR/velloq, else
/// ~/.cache/velloq/tmp. Never a predictable name in the shared /tmp.
fs::path userTemporaryDirectory();
/// Where `userTemporaryDirectory` is, without creating it.
fs::path userTemporaryDirectoryPath();

/// "~" expanded, symbolic links resolved as far as the path exists, "." and ".." resolved,
/// no trailing separator. Works for paths that do not exist.
fs::path standardize(const fs::path& path);
/// Whether `path` is `base` or lies below it, compared by components after standardising both.
bool isWithin(const fs::path& path, const fs::path& base);

/// Creates the folder and missing parents; folders it creates get `mode`. Throws core::Error.
void createDirectories(const fs::path& folder, mode_t mode = 0700);

/// Writes through a new temporary file in the same folder (O_EXCL), fsync, rename.
/// The file ends with `mode`. Throws core::Error.
void atomicWrite(const fs::path& file, std::string_view data, mode_t mode = 0600);

/// What a path names, symbolic links followed. Only a regular file is handed on as a file to
/// read: a device, pipe or socket can block its reader or never end, and a folder has no bytes.
enum class ItemKind { missing, regularFile, other };
ItemKind itemKind(const fs::path& path);

/// The whole file; nothing when it cannot be read.
std::optional<std::string> readFile(const fs::path& file);

/// Eight random upper-case hex characters, for temporary sibling names.
std::string uniqueSuffix();

}  // namespace core::files
