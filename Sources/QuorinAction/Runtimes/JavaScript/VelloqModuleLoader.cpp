/*
 * Turns a relative specifier into the verified source of one file inside an extension package. The
 * path is first built and confined to the package root as text, then up to three candidates are
 * tried in turn. The first that exists as a file is decisive: it is either loaded or ends the
 * search with an error. Bytes are read through the integrity registry, and the path handed back is
 * rebuilt from the digest's own relative path.
 */
#include "QuorinAction/Runtimes/JavaScript/VelloqModuleLoader.hpp"

#include <sys/stat.h>

#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;
using core::ExtensionPackageHashResolver;
using Kind = ModuleResolutionError::Kind;

/// "." and ".." removed without touching the disk, so a link among the candidates stays a link.
fs::path normalized(const fs::path& path) {
    auto result = path.lexically_normal();
    // A trailing slash leaves an empty last component, so "lib/" is cut to "lib". Otherwise
    // appending ".js" would give "lib/.js". The root itself is left alone.
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
        result = result.parent_path();
    }
    return result;
}

bool isDirectory(const fs::path& path) {
    const auto type = ExtensionPackageHashResolver::fileType(path.string());
    return type && *type == S_IFDIR;
}

}  // namespace

ResolvedModule VelloqModuleLoader::load(const std::string& specifier, const fs::path& requiringDirectory,
                                        const fs::path& packageRoot, const core::ExtensionIntegrity& registry) {
    if (!specifier.starts_with("./") && !specifier.starts_with("../")) {
        if (specifier.starts_with("/")) throw ModuleResolutionError(Kind::absolutePath, specifier);
        // The error names the first non-empty component: "pkg/util" is reported as "pkg".
        std::string first = specifier;
        for (const auto& part : core::text::split(specifier, '/')) {
            if (!part.empty()) {
                first = part;
                break;
            }
        }
        throw ModuleResolutionError(Kind::bareSpecifier, first);
    }

    const auto root = core::files::standardize(packageRoot);
    const auto directory = core::files::standardize(requiringDirectory);
    // The dots must be collapsed before the containment test: "../../x" required from lib/ lands
    // above the root and is refused before any candidate is looked up.
    const auto candidate = normalized(directory / specifier);
    if (!core::files::isWithin(candidate, root)) throw ModuleResolutionError(Kind::outsidePackage, specifier);

    std::vector<fs::path> tried{candidate};
    // A link or a special file ends the search at once.
    const auto isFile = [&](const fs::path& path) {
        const auto type = ExtensionPackageHashResolver::fileType(path.string());
        // False means "try the next candidate" and is kept for a missing path or a folder.
        if (!type || *type == S_IFDIR) return false;
        if (!ExtensionPackageHashResolver::isHashedRegularFile(path, root)) {
            throw ModuleResolutionError(Kind::notAPackageFile, specifier);
        }
        return true;
    };
    const auto loadFile = [&](const fs::path& file) {
        std::string bytes;
        try {
            bytes = core::ExtensionIntegrity::readVerified(file, root, registry);
        } catch (const core::ExtensionIntegrityError& error) {
            throw ModuleResolutionError(
                error.kind() == core::ExtensionIntegrityError::Kind::filesChanged ? Kind::filesChanged
                                                                                  : Kind::notAPackageFile,
                specifier);
        } catch (const std::exception&) {
            throw ModuleResolutionError(Kind::notAPackageFile, specifier);
        }
        const auto hashed = ExtensionPackageHashResolver::hashedFile(file, root);
        if (!hashed) throw ModuleResolutionError(Kind::notAPackageFile, specifier);
        const auto url = normalized(root / hashed->relativePath);
        if (!core::files::isWithin(url, root)) throw ModuleResolutionError(Kind::outsidePackage, specifier);
        // Text that is not UTF-8 is reported as not found, which keeps the promise that `source`
        // is valid UTF-8.
        if (!core::text::isValidUTF8(bytes)) {
            tried.push_back(file);
            throw ModuleResolutionError(Kind::notFound, specifier, tried);
        }
        return ResolvedModule{url, std::move(bytes), url.parent_path()};
    };

    if (isFile(candidate)) return loadFile(candidate);
    auto withExtension = candidate;
    withExtension += ".js";
    tried.push_back(withExtension);
    if (isFile(withExtension)) return loadFile(withExtension);
    // The folder comes last, so with both a.js and a/index.js present, "./a" loads a.js.
    if (isDirectory(candidate)) {
        const auto index = candidate / "index.js";
        tried.push_back(index);
        if (isFile(index)) return loadFile(index);
    }
    throw ModuleResolutionError(Kind::notFound, specifier, tried);
}

}  // namespace app
