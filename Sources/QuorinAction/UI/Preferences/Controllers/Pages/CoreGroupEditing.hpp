#pragma once

#include <functional>

#include "Core/Actions/ActionCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/GroupForms.hpp"

namespace app {

/// The group pages' reads and writes over Core's coordinator and the user's overrides. The
/// coordinator is asked for at each use (none before the catalogue has loaded: nothing to read,
/// nothing written); the customisations are borrowed and outlive it. Main thread.
class CoreGroupEditing final : public GroupEditingPort {
  public:
    CoreGroupEditing(std::function<core::ActionCoordinator*()> coordinator, core::ActionCustomizationManager& customizations)
        : coordinator_(std::move(coordinator)), customizations_(customizations) {}

    const core::ActionList& actions() const override;
    const std::vector<core::ActionGroupDef>& groups() const override;
    std::vector<std::string> memberActionIDs(const std::string& groupID) const override;
    std::optional<core::ActionOverride> override(const std::string& actionID) const override {
        return customizations_.override(actionID);
    }
    void setOverride(const std::string& actionID, const std::optional<std::string>& title,
                     const std::optional<std::string>& symbol, const std::optional<std::string>& text) override {
        customizations_.setOverride(actionID, title, symbol, text);
    }
    void updateGroup(const std::string& groupID, const std::string& title, const std::string& iconName,
                     const std::vector<std::string>& memberIDs) override;
    void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) override;
    void ungroup(const std::string& groupID) override;
    std::optional<std::string> createGroup(const std::string& title, const std::string& iconName,
                                           const std::vector<std::string>& memberIDs) override;
    std::string displayTitle(const core::Action& action) const override { return customizations_.displayTitle(action); }
    core::ActionIcon tableIcon(const core::Action& action) const override { return customizations_.tableIcon(action); }

  private:
    core::ActionCoordinator* coordinator() const { return coordinator_ ? coordinator_() : nullptr; }

    std::function<core::ActionCoordinator*()> coordinator_;
    core::ActionCustomizationManager& customizations_;
};

}  // namespace app
