#pragma once

#include <filesystem>
#include <string_view>

namespace app {

/// Whether a package's README may be handed to the desktop's viewer: a regular file that,
/// with its links resolved, lies inside the (resolved) package folder, that no one may execute,
/// and whose content type (`mimeType`, as the desktop's database names it) is plain text,
/// Markdown or HTML. A desktop entry or a script is text too, but could run: never. Any other
/// README reveals the package folder instead.
bool isViewableReadme(const std::filesystem::path& readme, const std::filesystem::path& packageFolder,
                      std::string_view mimeType);

}  // namespace app
