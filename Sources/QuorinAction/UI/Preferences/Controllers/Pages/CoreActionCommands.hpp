#pragma once

#include <functional>
#include <memory>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"

namespace app {

class GlobalShortcuts;
class SettingsRouter;
struct PreferencesServices;

/// Deleting and duplicating over Core's coordinator and extension manager, the user's overrides,
/// the named hotkeys and the Settings window's router. The coordinator and the hotkeys are asked
/// for at each use (none before the catalogue has loaded); the rest is borrowed and outlives
/// it. Main thread.
class CoreActionCommands final : public ActionCommandsPort {
  public:
    struct Sources {
        std::function<core::ActionCoordinator*()> coordinator;
        core::ActionCustomizationManager& customizations;
        core::ExtensionManager& extensions;
        std::filesystem::path extensionsDirectory;
        core::SettingsStore& settings;
        SettingsRouter& router;
        NotificationHub& hub;
        std::function<GlobalShortcuts*()> hotkeys = {};
    };

    explicit CoreActionCommands(Sources sources) : s_(std::move(sources)) {}

    /// The commands of the Settings window over the pages' services; none without a catalogue.
    static ActionCommandsPortPtr make(const PreferencesServices& services, SettingsRouter& router);

    const core::ActionList& actions() const override;
    const std::vector<core::ActionGroupDef>& groups() const override;
    void ungroup(const std::string& groupID) override;
    void deleteCustomAction(const std::string& actionID) override;
    std::optional<std::string> duplicateCustomAction(const std::string& actionID) override;
    void insertActionOrderAfter(const std::string& newID, const std::string& originalID) override;
    void addToGroup(const std::string& actionID, const std::string& groupID,
                    std::optional<std::ptrdiff_t> index) override;
    void resetOverride(const std::string& actionID) override;
    void resetHotkey(const std::string& name) override;
    void clearConfigurationRequest(const std::string& actionID) override;
    std::filesystem::path extensionsDirectory() const override { return s_.extensionsDirectory; }
    void uninstallExtension(const std::string& actionID, UninstallCompletion completion) override;
    void duplicateExtension(const std::string& actionID, DuplicateCompletion completion) override;
    void extensionsDidChange() override;
    void notifyError(const std::string& title, const std::string& message) override;

  private:
    core::ActionCoordinator* coordinator() const { return s_.coordinator ? s_.coordinator() : nullptr; }

    Sources s_;
};

}  // namespace app
