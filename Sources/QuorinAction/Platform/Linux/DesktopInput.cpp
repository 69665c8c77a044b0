/*
 * Finds the input library next to this one, opens it at run time and asks its entry point for the
 * `DesktopInput` object.
 */
#include "QuorinAction/Platform/Linux/DesktopInput.hpp"

#include <dlfcn.h>

#include <filesystem>

#include "Core/System/Error.hpp"

namespace app {

std::unique_ptr<DesktopInput> DesktopInput::load() {
    const auto failure = [](const std::string& reason) {
        return core::Error("Velloq.Input", 1, "The input library could not be loaded: " + reason);
    };
    // The input library is installed beside this one.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&DesktopInput::load), &self) || !self.dli_fname) {
        throw failure("this library's own folder is unknown");
    }
    // If this code sits in /opt/app/lib/shell.so, the path becomes
    // /opt/app/lib/libvelloq-input.so, whatever the working directory is.
    const auto path = std::filesystem::path(self.dli_fname).parent_path() / "libvelloq-input.so";
    // Never closed: its objects live as long as the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw failure(reason ? reason : path.string());
    }
    using Entry = DesktopInput* (*)();
    // The lookup works by plain name because the entry point is declared `extern "C"`; the
    // returned pointer becomes the caller's to own.
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "velloq_make_desktop_input"));
    if (!entry) throw failure(path.string() + " has no entry point");
    return std::unique_ptr<DesktopInput>(entry());
}

}  // namespace app
