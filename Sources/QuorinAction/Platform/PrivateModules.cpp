/*
 * Works out a module's path from the loaded file that contains the anchor address, so modules are
 * found beside that file wherever it is installed.
 */
#include "QuorinAction/Platform/PrivateModules.hpp"

#include <dlfcn.h>

#include "Core/System/Error.hpp"

namespace app {

std::filesystem::path privateModulePath(const void* anchor, const char* sharedName, const char* trayName,
                                        const std::string& errorDomain, const std::string& failurePrefix) {
    Dl_info self{};
    if (!::dladdr(anchor, &self) || !self.dli_fname) {
        throw core::Error(errorDomain, 1, failurePrefix + "this library's own folder is unknown");
    }
    const std::filesystem::path own(self.dli_fname);
    // Only the file name decides, not its folder.
    return own.parent_path() / (own.filename() == "libvelloq-tray.so" ? trayName : sharedName);
}

}  // namespace app
