/*
 * Opens the library that holds the settings views and hands out a single shared instance made by
 * its entry point.
 */
#include "QuorinAction/UI/SettingsViews.hpp"

#include <filesystem>
#include <string>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Platform/PrivateModules.hpp"

namespace app {

std::unique_ptr<SettingsViews> SettingsViews::load() {
    constexpr const char* domain = "Velloq.Settings";
    constexpr const char* prefix = "The Settings window's library could not be loaded: ";
    const auto make = openPrivateModule<decltype(&velloq_make_settings_views)>(
        reinterpret_cast<void*>(&SettingsViews::load), "libvelloq-settings.so", "libvelloq-tray-settings.so",
        "velloq_make_settings_views", domain, prefix);
    // The entry point returns a plain owning pointer, which is taken over at once.
    return std::unique_ptr<SettingsViews>(make());
}

SettingsViews* SettingsViews::shared() {
    // Initialised once, on the first call. A core::Error is stored as null, so later calls return
    // null without trying or logging again.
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
