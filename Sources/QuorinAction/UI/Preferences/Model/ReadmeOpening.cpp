/*
 * Decides whether a README may be opened by running checks from cheap to costly, each failure
 * ending in false: first the content type, which needs no disk access, then the resolved paths,
 * then the file's kind and permission bits.
 */
#include "QuorinAction/UI/Preferences/Model/ReadmeOpening.hpp"

#include <array>
#include <system_error>

namespace app {

bool isViewableReadme(const std::filesystem::path& readme, const std::filesystem::path& packageFolder,
                      std::string_view mimeType) {
    namespace fs = std::filesystem;
    // Exact names: the types a desktop entry or a shell script has also inherit from plain text.
    static constexpr std::array<std::string_view, 4> viewable = {"text/plain", "text/markdown", "text/x-markdown",
                                                                 "text/html"};
    bool known = false;
    for (const auto type : viewable) known = known || type == mimeType;
    if (!known) return false;
    std::error_code error;
    const auto file = fs::canonical(readme, error);
    if (error) return false;
    const auto folder = fs::canonical(packageFolder, error);
    if (error) return false;
    // Both paths are canonical here, so the comparison can be purely textual. A link resolving to
    // /etc/x from folder /pkg gives ../etc/x, whose first component gives it away; an empty result
    // means no relative path exists.
    const auto relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return false;
    const auto status = fs::status(file, error);
    if (error || !fs::is_regular_file(status)) return false;
    constexpr auto executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & executable) == fs::perms::none;
}

}  // namespace app
