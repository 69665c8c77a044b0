#include "QuorinAction/UI/SettingsViews.hpp"

#include <filesystem>
#include <string>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/SharedLibrary.hpp"
#include "QuorinAction/Platform/PrivateModules.hpp"

namespace app {

std::unique_ptr<SettingsViews> SettingsViews::load() {
    constexpr const char* domain = "Velloq.Settings";
    constexpr const char* prefix = "The Settings window's library could not be loaded: ";
    core::SharedLibrary library(privateModulePath(reinterpret_cast<void*>(&SettingsViews::load), "libvelloq-settings.so",
                                                  "libvelloq-tray-settings.so", domain, prefix),
                                domain, prefix);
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
