#include "QuorinAction/UI/SettingsViews.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

std::unique_ptr<SettingsViews> SettingsViews::load() {
    constexpr const char* domain = "Velloq.Settings";
    constexpr const char* prefix = "The Settings window's library could not be loaded: ";
    // Installed beside this library; the tray's module has its own, linked against it rather
    // than the shared libraries.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&SettingsViews::load), &self) || !self.dli_fname) {
        throw core::Error(domain, 1, std::string(prefix) + "this library's own folder is unknown");
    }
    const std::filesystem::path own(self.dli_fname);
    const char* name = own.filename() == "libvelloq-tray.so" ? "libvelloq-tray-settings.so" : "libvelloq-settings.so";
    core::SharedLibrary library((own.parent_path() / name).string(), domain, prefix);
    decltype(&velloq_make_settings_views) make = nullptr;
    library.lookUp(make, "velloq_make_settings_views");
    // Never closed: its widgets and their types live as long as the process.
    library.keep();
    return std::unique_ptr<SettingsViews>(make());
}

SettingsViews* SettingsViews::shared() {
    static const std::unique_ptr<SettingsViews> views = []() -> std::unique_ptr<SettingsViews> {
        try {
            return load();
        } catch (const core::Error& error) {
            core::Log::shell().error("{}", core::pub(error.description()));
            return nullptr;
        }
    }();
    return views.get();
}

}  // namespace app
