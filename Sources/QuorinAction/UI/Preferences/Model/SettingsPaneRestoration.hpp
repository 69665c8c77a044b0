#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/QuorinPaneMemory.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// Which top-level page the Settings window opens on: the last one the user had open when it
/// is restorable, else general. Shortcuts and every page with a payload are never restored.
struct SettingsPaneRestoration {
    SettingsPaneRestoration() = delete;

    /// general, appearance, customize, appRules, about, ai, customActions.
    static const std::vector<SettingsPage>& restorablePages();
    /// The application's memory: the default key in the user's settings store.
    static QuorinPaneMemory appMemory(core::SettingsStore& store) { return QuorinPaneMemory(store); }

    static bool isRestorable(const SettingsPage& page);
    static std::optional<SettingsPage> page(const std::string& identifier);
    static SettingsPage restore(const QuorinPaneMemory& memory);
    /// Stores the page's id when it is restorable; other pages leave the stored value alone.
    static void remember(const SettingsPage& page, const QuorinPaneMemory& memory);
};

}  // namespace app
