/*
 * Brings the Settings window up on the right page. The router is set first, then the window is
 * made if there is none yet, grown, counted in the activation policy and shown, and the hub is
 * told last. A later close only leaves the policy.
 */
#include "QuorinAction/UI/Preferences/Controllers/SettingsWindowController.hpp"

#include "Core/Log.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferenceTab.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsWindowGeometry.hpp"

namespace app {

SettingsWindowController::SettingsWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)), router_(c_.paneMemory, c_.catalogue), policy_(c_.activation) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::present(std::optional<PreferenceTab> tab) {
    if (tab) router_.select(settingsPage(*tab));
    if (!window_ && c_.makeWindow) window_ = c_.makeWindow(*this);
    if (!window_) return;
    const auto frame = window_->frame();
    const auto grown = SettingsWindowGeometry::grownToMinimumShowingHeight(frame, window_->screenVisibleArea());
    if (!(grown == frame)) window_->setFrame(grown);
    // Presenting a visible window again must not enter twice, because windowWillClose leaves only
    // once.
    if (!window_->isVisible()) policy_.enter();
    if (window_->isMinimized()) window_->restoreFromMinimized();
    window_->showInFront();
    core::Log::shell().info("Settings window shown on {}", core::pub(router_.currentPage().id()));
    c_.hub.preferencesWindowDidShow.post();
}

void SettingsWindowController::openConfiguration(const core::ConfigurationRequest& request) {
    const auto actions = c_.catalogue.actions ? c_.catalogue.actions() : core::ActionList{};
    for (const auto& action : actions) {
        if (action->id() == request.actionID) {
            router_.openConfiguration(*action, request);
            break;
        }
    }
    // No tab is passed, so the path the router has just opened stays.
    present();
}

void SettingsWindowController::windowWillClose() { policy_.leave(); }

}  // namespace app
