/*
 * Derives the layout by joining fixed names onto a few base folders. The two factories differ only
 * in where those bases come from and share one private function, so their layouts stay in step.
 * The one explicit folder creation here happens when an extension's data folder is requested with
 * `create` on.
 */
#include "Core/System/SystemPaths.hpp"

#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

SystemPaths layout(const SystemPaths::Path& home, const SystemPaths::Path& configHome,
                   const SystemPaths::Path& stateHome, const SystemPaths::Path& temporary) {
    const auto app = home / ".quorinaction";
    // The values are matched to members by position, so their order must follow the declaration in
    // `SystemPaths`; as all are paths, a swap would still compile.
    return SystemPaths{app,
                       app / "rules.json",
                       app / "secrets.json",
                       app / "extensions",
                       app / "custom_icons",
                       app / "cache" / "outputs",
                       app / "data",
                       configHome / "QuorinAction",
                       stateHome / "QuorinAction",
                       temporary};
}

}  // namespace

SystemPaths SystemPaths::forCurrentUser() {
    return layout(files::homeDirectory(), files::configHome(), files::stateHome(),
                  files::userTemporaryDirectoryPath());
}

SystemPaths SystemPaths::under(const Path& home) {
    return layout(home, home / ".config", home / ".local" / "state", home / ".cache" / "velloq" / "tmp");
}

std::optional<SystemPaths::Path> SystemPaths::extensionDataDirectory(std::string_view identifier,
                                                                   bool create) const {
    std::string name;
    // Going by scalar rather than by byte gives one "_" per code point: "é/x" becomes "__x".
    for (char32_t c : text::scalars(identifier)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        name += allowed ? static_cast<char>(c) : '_';
    }
    // This also holds for an empty name, which becomes "_". ".." becomes "_..", a child folder
    // instead of a step up to the parent.
    if (name.find_first_not_of('.') == std::string::npos) name.insert(name.begin(), '_');
    Path folder = extensionDataRoot / name;
    if (!create) return folder;
    try {
        files::createDirectories(folder, 0700);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace core
