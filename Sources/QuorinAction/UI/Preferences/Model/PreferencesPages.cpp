/*
 * Works out what the settings window shows for a page: its title, sidebar row, toolbar switch,
 * menu items and the package an uninstall would remove. It keeps no state; each call takes the
 * current actions and enablement sets and looks pages up again by id. A page may therefore name an
 * action or package that has since gone, and the methods answer with a fallback title, an empty
 * menu or no value.
 */
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"

namespace app {

namespace {

using Chrome = core::ActionChrome;
using P = SettingsPage;

/// A long text icon does not fit a sidebar row: it becomes the package symbol.
core::ActionIcon plainGlyph(const core::ActionIcon& icon) {
    // Counts graphemes, not bytes, so an accented letter or emoji is one: "AB" stays as text,
    // while "ABC" becomes the symbol.
    if (const auto* text = std::get_if<core::ActionIcon::Text>(&icon.value);
        text && core::text::graphemeCount(text->text) >= 3) {
        return core::ActionIcon::symbol("puzzlepiece.extension");
    }
    return icon;
}

/// A configurable action's text icon shows its settings symbol when it names one.
core::ActionIcon glyph(const core::Action& action, const core::ActionIcon& presented) {
    // Only a text icon is replaced; other icons pass through. A text icon also stays when the
    // action is not configurable or its symbol name is empty.
    if (!std::holds_alternative<core::ActionIcon::Text>(presented.value)) return presented;
    if (const auto* configurable = dynamic_cast<const core::ConfigurableAction*>(&action)) {
        if (auto name = configurable->preferenceIconName(); !name.empty()) return core::ActionIcon::symbol(std::move(name));
    }
    return presented;
}

}  // namespace

core::ActionPtr findAction(const core::ActionList& actions, const std::string& id) {
    for (const auto& action : actions) {
        if (action->id() == id) return action;
    }
    return nullptr;
}

std::string PreferencesPages::title(const SettingsPage& page, const PreferencesCatalogue& catalogue) {
    // Pages with a fixed title end here; the tests below handle those named after an action,
    // preset or package.
    if (auto title = page.staticTitle()) return *title;
    const auto actionTitle = [&](const std::string& id) {
        const auto action = catalogue.action(id);
        return action ? catalogue.titleOf(*action) : core::L("Configure Action");
    };
    if (const auto* builtin = std::get_if<P::BuiltinAction>(&page.value)) return actionTitle(builtin->id);
    if (const auto* action = std::get_if<P::Action>(&page.value)) return actionTitle(action->id);
    if (const auto* preset = std::get_if<P::AIPreset>(&page.value)) {
        // An unset callback counts as an unknown preset, so both cases end in the fallback title.
        const auto title = catalogue.presetTitle ? catalogue.presetTitle(preset->id) : std::nullopt;
        return title.value_or(core::L("Edit AI Action"));
    }
    if (const auto* package = std::get_if<P::ExtensionPackage>(&page.value)) {
        const auto info = InstalledExtensionInfo::info(package->id, catalogue.actions);
        return info ? info->name : package->id;
    }
    return page.id();
}

std::vector<SettingsSidebarRow> PreferencesPages::systemRows() {
    std::vector<SettingsSidebarRow> rows;
    for (const auto& page : SettingsPage::systemPages()) rows.push_back(SettingsSidebarRow::system(page));
    return rows;
}

// Collects rows in several passes; the order of the pushes is not the display order, which the
// sort at the end decides.
std::vector<SettingsSidebarRow> PreferencesPages::secondGroupRows(const PreferencesCatalogue& catalogue,
                                                                  const EnablementSets& sets) {
    using Row = SettingsSidebarRow;
    std::vector<Row> rows;
    const auto ai = P::ai();
    rows.push_back({ai, core::L("AI"), ai.searchKeywords(), Row::Bare{core::ActionIcon::symbol("sparkle")},
                    !catalogue.aiEnabled});
    std::vector<std::string> customTitles;
    for (const auto& action : catalogue.actions) {
        const auto chrome = action->chrome();
        // Noted before the filter below, because a custom action that gets no row of its own must
        // still lend its title to the Custom Actions row's search words.
        if (SettingsDestination::isCustomAction(*action)) customTitles.push_back(catalogue.titleOf(*action));
        // Keeps built-in actions only, less the one that launches AI, which has the AI row above,
        // and less action groups.
        if (!std::holds_alternative<Chrome::Source::Builtin>(chrome.source().value) || chrome.launchesAI() ||
            chrome.rowStyle() == Chrome::RowStyle::actionGroup) {
            continue;
        }
        const auto id = action->id();
        auto keywords = action->keywords();
        // Adding the id lets a search find the action by it as well as by its keywords.
        keywords.push_back(id);
        const auto presented = catalogue.tableIcon ? catalogue.tableIcon(*action) : action->icon();
        rows.push_back({P::builtinAction(id), catalogue.titleOf(*action), std::move(keywords),
                        Row::Bare{glyph(*action, presented)}, sets.disabledActionIDs.contains(id)});
    }
    for (const auto& info : InstalledExtensionInfo::all(catalogue.actions)) {
        std::vector<std::string> keywords;
        // Command titles go in first, then the commands' own keywords, then the package ID, so a
        // search for a command leads to its package.
        for (const auto& command : info.commands) keywords.push_back(catalogue.titleOf(*command));
        for (const auto& command : info.commands) {
            for (auto& word : command->keywords()) keywords.push_back(std::move(word));
        }
        keywords.push_back(info.packageID);
        // Starts false for a package without commands; otherwise the loop below would leave it
        // true and mark the package as disabled.
        bool everyCommandOff = !info.commands.empty();
        for (const auto& command : info.commands) everyCommandOff = everyCommandOff && sets.disabledActionIDs.contains(command->id());
        // The row is off when the package is off or gated, or when each of its commands is. With
        // commands "a" and "b", disabling "a" alone leaves the row on; disabling both turns it
        // off.
        const bool disabled = !ActionEnablement::isPackageOn(info.packageID, info.gatedReason, sets.disabledPackages) || everyCommandOff;
        rows.push_back({P::extensionPackage(info.packageID), info.name, std::move(keywords), Row::Bare{plainGlyph(info.icon)},
                        disabled});
    }
    const auto custom = P::customActions();
    auto customKeywords = custom.searchKeywords();
    // With the custom titles added, searching for a custom action by name finds this row.
    customKeywords.insert(customKeywords.end(), customTitles.begin(), customTitles.end());
    rows.push_back({custom, core::L("Custom Actions"), std::move(customKeywords), Row::Bare{core::ActionIcon::symbol("plus")},
                    false});
    return SettingsSidebarOrder::sorted(std::move(rows));
}

// The page holds one alternative, so at most one of the two tests sets the id. The pointer refers
// into the page and is used only during this call. The result is null for other page kinds and
// when the action has gone.
core::ActionPtr PreferencesPages::subjectAction(const SettingsPage& page, const core::ActionList& actions) {
    const std::string* id = nullptr;
    if (const auto* builtin = std::get_if<P::BuiltinAction>(&page.value)) id = &builtin->id;
    if (const auto* action = std::get_if<P::Action>(&page.value)) id = &action->id;
    return id ? findAction(actions, *id) : nullptr;
}

std::optional<SettingsToolbarToggle> PreferencesPages::pageToggle(const SettingsPage& page,
                                                                  const core::ActionList& actions,
                                                                  const EnablementSets& sets) {
    const auto* package = std::get_if<P::ExtensionPackage>(&page.value);
    if (!package) return std::nullopt;
    const auto info = InstalledExtensionInfo::info(package->id, actions);
    // No switch when the package is no longer among the actions, or when its page is the editor of
    // its single command.
    if (!info || opensCommandEditor(*info)) return std::nullopt;
    // The first value is the switch's state, which is off for a gated or disabled package. The
    // last is true only when the gate gives no lock reason.
    return SettingsToolbarToggle{ActionEnablement::isPackageOn(package->id, info->gatedReason, sets.disabledPackages),
                                 localizedWith("Enable %@", info->name),
                                 !ActionEnablement::lockReason(info->gatedReason).has_value()};
}

std::vector<SettingsToolbarMenuItem> PreferencesPages::pageMenuItems(const SettingsPage& page,
                                                                     const core::ActionList& actions,
                                                                     const std::optional<ExtensionPackageDetails>& details) {
    if (const auto* package = std::get_if<P::ExtensionPackage>(&page.value)) {
        // A package that is no longer among the actions gets no menu at all.
        if (!InstalledExtensionInfo::info(package->id, actions)) return {};
        // The details may still be those of another package: with details for "a" on the page of
        // "b", both flags are false, so the menu is not built from a different package's README or
        // folder.
        const bool own = details && details->packageID == package->id;
        return SettingsToolbarAccessories::extensionMenuItems(
            {own && details->readmeURL.has_value(), own && details->directoryURL.has_value()});
    }
    const auto action = subjectAction(page, actions);
    if (!action) return {};
    // The three flags say, in order, whether the action can be duplicated, is a custom action, and
    // belongs to an extension package.
    return SettingsToolbarAccessories::actionMenuItems({core::ActionIdentity::canDuplicate(*action),
                                                        SettingsDestination::isCustomAction(*action),
                                                        core::ActionIdentity::extensionPackageID(*action).has_value()});
}

std::optional<std::string> PreferencesPages::uninstallPackageID(const SettingsPage& page, const core::ActionList& actions) {
    // Returned without looking at the actions, so it works even when none of the package's actions
    // is in the list. An action page, by contrast, needs its action to be found.
    if (const auto* package = std::get_if<P::ExtensionPackage>(&page.value)) return package->id;
    const auto action = subjectAction(page, actions);
    return action ? core::ActionIdentity::extensionPackageID(*action) : std::nullopt;
}

}  // namespace app
