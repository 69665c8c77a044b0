#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/IconPickerModel.hpp"

namespace app {

/// One showing of the icon picker: its tab, its search and what each choice writes into the
/// host's icon string. It stores nothing but the image files an import adds or a delete
/// removes. The catalogue, the custom icons and the binding are borrowed and outlive it.
/// Main thread; `changed` tells the view to redraw.
class IconPickerController final {
public:
    IconPickerController(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                         SettingsRouter::StringBinding selectedSymbol, std::function<void()> onSelect = {});
    IconPickerController(const IconPickerController&) = delete;
    IconPickerController& operator=(const IconPickerController&) = delete;

    const core::Subject<std::monostate>& changed() const { return changed_; }

    std::string selectedSymbol() const { return binding_.get ? binding_.get() : std::string(); }
    IconPickerModel::Tab tab() const { return tab_; }
    const std::string& searchText() const { return searchText_; }
    bool isCatalogueLoaded() const { return catalogue_.sfLoaded().get(); }
    /// The symbol cells for the current search.
    std::vector<IconEntry> visibleSymbols() const;
    const std::vector<std::string>& customIcons() const { return customIcons_.customIcons().get(); }
    /// The description of the last failed import, until an import succeeds.
    const std::optional<std::string>& importErrorMessage() const { return importErrorMessage_; }

    /// Each showing starts on the tab the current string belongs to, with an empty search.
    void show();
    void selectTab(IconPickerModel::Tab tab);
    void setSearchText(std::string text);

    void chooseSymbol(const std::string& id);
    void chooseCustomIcon(const std::string& id);
    /// Imports the file and chooses it; a refusal is kept, logged, and changes nothing else.
    void importFile(const std::filesystem::path& file);
    /// Empties the string and reports the choice.
    void reset();
    /// Removes the icon file; a selected one leaves the string empty, reporting no choice.
    void deleteCustomIcon(const std::string& id);

private:
    void choose(const std::string& value);
    void notify() { changed_.send({}); }

    UnifiedIconProvider& catalogue_;
    CustomIconManager& customIcons_;
    SettingsRouter::StringBinding binding_;
    std::function<void()> onSelect_;
    IconPickerModel::Tab tab_ = IconPickerModel::Tab::native;
    std::string searchText_;
    std::optional<std::string> importErrorMessage_;
    core::Subject<std::monostate> changed_;
    core::Subscription catalogueSubscription_;
    core::Subscription loadedSubscription_;
    core::Subscription customSubscription_;
};

}  // namespace app
