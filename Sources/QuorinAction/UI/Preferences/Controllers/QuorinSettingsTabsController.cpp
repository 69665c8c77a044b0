/*
 * Runs a tabbed settings window through its port. load builds the tabs and restores the remembered
 * pane; after that a selection goes through tabSelected, which stores the pane's id, sets the
 * title, resizes the window and calls the onSelect callback. select reaches the same steps from a
 * pane id. load has to run first, because it is what adds the tabs.
 */
#include "QuorinAction/UI/Preferences/Controllers/QuorinSettingsTabsController.hpp"

#include "Core/System/MainQueue.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

QuorinSettingsTabsController::QuorinSettingsTabsController(std::string appName, std::vector<QuorinSettingsPane> panes,
                                                           QuorinPaneMemory memory, QuorinSettingsTabsPort& port,
                                                           std::function<bool()> reduceMotion)
    : appName_(std::move(appName)),
      panes_(std::move(panes)),
      memory_(std::move(memory)),
      port_(port),
      reduceMotion_(std::move(reduceMotion)) {
    if (panes_.empty()) core::reportProgrammingError("A settings tabs controller needs at least one pane");
}

void QuorinSettingsTabsController::load() {
    std::vector<std::string> identifiers;
    for (const auto& pane : panes_) identifiers.push_back(pane.id);
    const auto restored = memory_.restoreIdentifier(identifiers, panes_.front().id);
    // The tab view may report a selection while tabs are being added. With the flag up,
    // tabSelected only records the index, so building causes no store, title, resize or callback.
    isConfiguring_ = true;
    for (const auto& pane : panes_) port_.addTab(pane);
    isConfiguring_ = false;
    // Reports during building may have moved the index, so it restarts at 0, which also stands
    // when no pane has the restored id.
    selected_ = 0;
    for (std::size_t index = 0; index < panes_.size(); ++index) {
        if (panes_[index].id == restored) selected_ = index;
    }
    port_.selectTab(selected_);
    memory_.saveIdentifier(restored);
}

void QuorinSettingsTabsController::tabSelected(std::size_t index) {
    if (index >= panes_.size()) return;
    selected_ = index;
    if (isConfiguring_) return;
    const auto& pane = panes_[index];
    memory_.saveIdentifier(pane.id);
    if (port_.isInWindow()) {
        port_.setTitle(windowTitle(appName_, pane, panes_.size(), QuorinLanguages::current()));
    }
    resizeWindow(pane.contentSize);
    if (onSelect_) onSelect_(pane.id);
}

void QuorinSettingsTabsController::select(const std::string& paneID) {
    for (std::size_t index = 0; index < panes_.size(); ++index) {
        if (panes_[index].id == paneID) {
            // The port does not report this selection back, so tabSelected is called by hand. An
            // unknown id falls out of the loop and changes nothing.
            port_.selectTab(index);
            tabSelected(index);
            return;
        }
    }
}

std::string QuorinSettingsTabsController::selectedPaneID() const { return panes_[selected_].id; }

std::string QuorinSettingsTabsController::windowTitle(const std::string& appName, const QuorinSettingsPane& pane,
                                                      std::size_t paneCount, QuorinLanguage language) {
    if (paneCount == 1) return QuorinKitStrings::text(QuorinKitText::settingsWindowTitle, {appName}, language);
    return pane.title;
}

void QuorinSettingsTabsController::resizeWindow(core::Size size) {
    if (!port_.isInWindow()) return;
    // The top-left corner stays where it is.
    const auto current = port_.contentRect();
    // Only a visible window animates; an empty reduceMotion counts as motion allowed.
    port_.setContentRect({current.origin, size}, port_.isWindowVisible() && !(reduceMotion_ && reduceMotion_()));
}

}  // namespace app
