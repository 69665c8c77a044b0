#pragma once

#include <filesystem>
#include <string>

#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "QuorinAction/Runtimes/JavaScript/ModuleResolutionError.hpp"

namespace app {

/// One module file of a package, read and verified.
struct ResolvedModule {
    std::filesystem::path url;           // inside the package root
    std::string source;                  // valid UTF-8
    std::filesystem::path directoryURL;  // the folder that holds it

    bool operator==(const ResolvedModule&) const = default;
};

/// The native half of a package script's `require`: only relative specifiers, resolved against
/// the package root (never a folder the script names on its own), no link, no file outside the
/// digest, and no file whose bytes changed since the package was enabled. Stateless; reads the
/// file system on the calling thread.
class VelloqModuleLoader {
  public:
    VelloqModuleLoader() = delete;

    /// Tries the specifier as given, then with ".js" appended, then (only when it names a folder)
    /// its "index.js". Throws `ModuleResolutionError` only; a changed file is reported to the
    /// registry's handler (which turns the extension off) before `filesChanged` is thrown.
    static ResolvedModule load(const std::string& specifier, const std::filesystem::path& requiringDirectory,
                               const std::filesystem::path& packageRoot,
                               const core::ExtensionIntegrity& registry = core::ExtensionIntegrity::shared());
};

}  // namespace app
