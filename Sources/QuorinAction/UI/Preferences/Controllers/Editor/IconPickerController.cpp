/*
 * Joins the icon catalogue, the custom icon store and the host's string binding into the state one
 * picker shows. The selection is not kept here: it is read through the binding each time, and
 * picking, importing and resetting all write it through `choose`. Changes in the catalogue or the
 * custom icons are passed on as the same redraw signal that the picker's own changes send.
 */
#include "QuorinAction/UI/Preferences/Controllers/Editor/IconPickerController.hpp"

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"

namespace app {

// The subscriptions are declared after `changed_`, so they are made after it and released before
// it, and their callbacks always find a live subject.
IconPickerController::IconPickerController(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                                           SettingsRouter::StringBinding selectedSymbol, std::function<void()> onSelect)
    : catalogue_(catalogue),
      customIcons_(customIcons),
      binding_(std::move(selectedSymbol)),
      onSelect_(std::move(onSelect)),
      catalogueSubscription_(catalogue_.sfSymbols().subscribe([this](const auto&) { notify(); })),
      loadedSubscription_(catalogue_.sfLoaded().subscribe([this](bool) { notify(); })),
      customSubscription_(customIcons_.customIcons().subscribe([this](const auto&) { notify(); })) {
    show();
}

std::vector<IconEntry> IconPickerController::visibleSymbols() const {
    return IconPickerModel::entries(catalogue_.sfSymbols().get(), searchText_);
}

void IconPickerController::show() {
    tab_ = IconPickerModel::tabFor(selectedSymbol());
    searchText_.clear();
    notify();
}

void IconPickerController::selectTab(IconPickerModel::Tab tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    notify();
}

void IconPickerController::setSearchText(std::string text) {
    if (searchText_ == text) return;
    searchText_ = std::move(text);
    notify();
}

void IconPickerController::chooseSymbol(const std::string& id) { choose(id); }

void IconPickerController::chooseCustomIcon(const std::string& id) { choose(id); }

void IconPickerController::importFile(const std::filesystem::path& file) {
    std::string id;
    try {
        id = customIcons_.importIcon(file);
    } catch (const core::Error& error) {
        importErrorMessage_ = error.what();
        core::Log::icons().error("Failed to import custom icon: {}", *importErrorMessage_);
        notify();
        return;
    }
    // Reached only after a successful import. Choosing happens outside the try block, so an error
    // thrown by the host's callbacks is not recorded as a failed import.
    importErrorMessage_.reset();
    choose(id);
}

void IconPickerController::reset() { choose(std::string()); }

void IconPickerController::deleteCustomIcon(const std::string& id) {
    customIcons_.deleteCustomIcon(id);
    if (selectedSymbol() == id && binding_.set) binding_.set(std::string());
    notify();
}

void IconPickerController::choose(const std::string& value) {
    if (binding_.set) binding_.set(value);
    // The string is written and the view told before the host hears of the choice; no member is
    // used after `onSelect_` returns.
    notify();
    if (onSelect_) onSelect_();
}

}  // namespace app
