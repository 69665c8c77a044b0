#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/ActionResult.hpp"

namespace core {

/// Turns what a script printed into an action result, and hands files between scripts and the
/// system. Callers try, in order: `actionResult` (one JSON object naming an effect by its
/// "type"), `detectFileResult` (one line naming an existing file), then plain text. Stateless;
/// any thread. Nothing here throws.
class ShellResultMapper final {
  public:
    ShellResultMapper() = delete;

    /// The result a script JSON output asks for; nothing when the text is not one (not JSON, not
    /// an object, no string "type", or a member of the wrong JSON type). The action id is the
    /// one of the running action, used by "configure". Writes a file into `outputsDirectory`
    /// when the output carries the bytes of one.
    static std::optional<ActionResult> actionResult(std::string_view text, std::string_view actionID,
                                                    const std::filesystem::path& outputsDirectory);

    /// A `file` result when the text, trimmed, is one line beginning with "/", "~" or "file://"
    /// that names an existing regular file.
    static std::optional<ActionResult> detectFileResult(std::string_view text);

    /// The file a text names: a file URL (percent-escapes decoded), else a path with a leading
    /// tilde expanded; a relative path is taken from the current folder. Nothing for blank text.
    static std::optional<std::filesystem::path> parseFileURL(std::string_view text);

    /// `parseFileURL`, only when a regular file exists there (symbolic links followed): never a
    /// folder, device, pipe or socket, which whoever reads the result could block on.
    static std::optional<std::filesystem::path> parseExistingFileURL(std::string_view text);

    /// Writes the bytes into `outputsDirectory` (created when missing) and returns the file.
    /// The file is named after the last component of `filename`, unless that is empty, ".",
    /// "..", or holds a control character; then "output-<UUID>.<extension>", the extension
    /// chosen by `mimeType` ("bin" when unknown). A file of the same given name is replaced,
    /// atomically; the file is private to the user (0600). Nothing when the folder cannot be
    /// made, the name would leave it, or the write fails.
    static std::optional<std::filesystem::path> writeTemporaryOutput(
        std::string_view data, const std::optional<std::string>& filename,
        const std::optional<std::string>& mimeType, const std::filesystem::path& outputsDirectory);

  private:
    static std::optional<std::string> extensionForMimeType(const std::optional<std::string>& mimeType);
};

}  // namespace core
