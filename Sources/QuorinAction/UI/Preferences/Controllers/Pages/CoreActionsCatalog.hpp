#pragma once

#include <functional>

#include "Core/Actions/ActionCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"

namespace app {

class AIServiceManager;
class CustomIconManager;

/// The Actions page's catalogue over Core's coordinator and the application's managers. The
/// coordinator and the custom-icon manager are asked for at each use (none before the
/// catalogue has loaded); the rest is borrowed and outlives it. Main thread.
class CoreActionsCatalog final : public ActionsCatalogPort, public CatalogueArranging {
  public:
    struct Sources {
        std::function<core::ActionCoordinator*()> coordinator;
        core::ActionCustomizationManager& customizations;
        core::ActionBindingStore& bindings;
        AIServiceManager* ai = nullptr;
        std::function<CustomIconManager*()> customIcons = {};
        std::function<core::Subscription(std::function<void()>)> observeLoaded = {};
    };

    explicit CoreActionsCatalog(Sources sources) : s_(std::move(sources)) {}

    const core::ActionList& actions() const override;
    const std::vector<core::ActionGroupDef>& groups() const override;
    const core::ActionCustomizationManager& customizations() const override { return s_.customizations; }
    core::ActionBindingStore& bindings() const override { return s_.bindings; }
    core::ActionList presetActions() const override;
    bool isEligibleForGrouping(const std::string& actionID) const override;
    std::vector<core::Subscription> observeChanges(std::function<void()> notice) const override;

    // CatalogueArranging: nothing before the catalogue has loaded.
    const core::ActionList& arrangedActions() const override { return actions(); }
    std::vector<std::string> memberActionIDs(const std::string& groupID) const override;
    void setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) override;
    void addToGroup(const std::string& actionID, const std::string& groupID,
                    std::optional<std::ptrdiff_t> index) override;
    void removeFromGroup(const std::string& actionID, const std::string& groupID) override;
    std::optional<std::string> createGroup(const std::string& title, const std::string& iconName,
                                           const std::vector<std::string>& memberIDs) override;
    bool moveActions(const std::set<std::size_t>& from, std::size_t to) override;
    void ungroup(const std::string& groupID) override;

  private:
    core::ActionCoordinator* coordinator() const { return s_.coordinator ? s_.coordinator() : nullptr; }

    Sources s_;
};

}  // namespace app
