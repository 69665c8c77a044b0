#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

/// The one place that decides whether a manifest's `script` value names a file inside its package.
/// Manifest validation, the folder scan and the action factory all go through it, so a path that
/// one of them refuses is refused by all.
namespace core::ScriptPathResolver {

/// The checks that need no disk: the value is refused when it is empty, holds a NUL, begins with
/// "/" or "~", holds ":", leaves the package through "..", or names the package root itself (".",
/// "a/.."). Reads nothing from disk. The value is taken as written; callers that trim do so first.
bool isSafeRelativePath(std::string_view scriptValue);

/// Whether `scriptValue` passes `isSafeRelativePath` and, joined to `packageFolder`, stays inside
/// it once symbolic links are resolved (`files::isWithin`) without naming the folder itself.
/// Reads the disk only to resolve links; whatever is there (or nothing) is the caller's concern.
bool staysInPackage(std::string_view scriptValue, const std::filesystem::path& packageFolder);

/// The script file that `scriptValue` names inside `packageFolder`: the value must pass
/// `staysInPackage`, and it must be a regular
/// file (a link to a regular file inside the package counts). Nothing when any check fails; never
/// throws.
std::optional<std::filesystem::path> resolve(std::string_view scriptValue,
                                             const std::filesystem::path& packageFolder);

}  // namespace core::ScriptPathResolver
