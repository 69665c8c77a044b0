/*
 * Forwards the path test to `files::isWithin` and the query character test to
 * `url::isQueryValueAllowed`, adding no logic.
 */
#include "Core/Selection/Constants.hpp"

#include "Core/System/Files.hpp"
#include "Core/System/URL.hpp"

namespace core {

bool Constants::isPathSafe(const Path& destination, const Path& baseDirectory) {
    return files::isWithin(destination, baseDirectory);
}

bool Constants::queryValueAllowed(char c) { return url::isQueryValueAllowed(c); }

}  // namespace core
