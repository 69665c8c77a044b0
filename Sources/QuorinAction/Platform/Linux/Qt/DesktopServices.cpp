#include "QuorinAction/Platform/Linux/Qt/DesktopServices.hpp"

#include <dlfcn.h>

#include <filesystem>

#include "Core/System/Error.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

std::unique_ptr<DesktopServices> DesktopServices::load() {
    constexpr const char* domain = "Velloq.Input";
    constexpr const char* prefix = "The input library could not be loaded: ";
    // The input library is installed beside this one.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&DesktopServices::load), &self) || !self.dli_fname) {
        throw core::Error(domain, 1, std::string(prefix) + "this library's own folder is unknown");
    }
    core::SharedLibrary library((std::filesystem::path(self.dli_fname).parent_path() / "libvelloq-input.so").string(),
                                domain, prefix);
    DesktopServices* (*make)() = nullptr;
    library.lookUp(make, "velloq_make_desktop_services");
    // Never closed: its objects live as long as the process.
    library.keep();
    return std::unique_ptr<DesktopServices>(make());
}

}  // namespace app
