#include "Core/Selection/Constants.hpp"

#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace core {

namespace {

Constants::Path appFolder() { return files::homeDirectory() / ".quorinaction"; }
}  // namespace

std::optional<Constants::Path> Constants::outputsDirectoryOverride;
std::optional<Constants::Path> Constants::extensionDataRootOverride;

const Constants::Path& Constants::rulesFileURL() {
    static const Path path = appFolder() / "rules.json";
    return path;
}
const Constants::Path& Constants::secretsFileURL() {
    static const Path path = appFolder() / "secrets.json";
    return path;
}
const Constants::Path& Constants::extensionsDirectory() {
    static const Path path = appFolder() / "extensions";
    return path;
}
const Constants::Path& Constants::customIconsDirectory() {
    static const Path path = appFolder() / "custom_icons";
    return path;
}
const Constants::Path& Constants::defaultOutputsDirectory() {
    static const Path path = appFolder() / "cache" / "outputs";
    return path;
}
const Constants::Path& Constants::defaultExtensionDataRoot() {
    static const Path path = appFolder() / "data";
    return path;
}

Constants::Path Constants::outputsDirectory() {
    return outputsDirectoryOverride ? *outputsDirectoryOverride : defaultOutputsDirectory();
}

Constants::Path Constants::extensionDataRoot() {
    return extensionDataRootOverride ? *extensionDataRootOverride : defaultExtensionDataRoot();
}

bool Constants::isPathSafe(const Path& destination, const Path& baseDirectory) {
    return files::isWithin(destination, baseDirectory);
}

std::optional<Constants::Path> Constants::extensionDataDirectory(std::string_view identifier, bool create) {
    std::string name;
    for (char32_t c : text::scalars(identifier)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        name += allowed ? static_cast<char>(c) : '_';
    }
    if (name.find_first_not_of('.') == std::string::npos) name.insert(name.begin(), '_');
    Path folder = extensionDataRoot() / name;
    if (!create) return folder;
    try {
        files::createDirectories(folder, 0700);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return folder;
}

bool Constants::queryValueAllowed(char c) { return url::isQueryValueAllowed(c); }

}  // namespace core
