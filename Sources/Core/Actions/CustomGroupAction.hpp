#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionGroupDef.hpp"

namespace core {

/// The row of a user group in the catalogue; made from its definition at every sort.
class CustomGroupAction final : public ConfigurableAction, public SubActionProviding {
  public:
    /// The icon is resolved from the icon name with no base folder; image names are looked up
    /// in `customIconsDirectory`.
    CustomGroupAction(std::string id, std::string title, const std::string& iconName,
                      std::vector<std::string> memberActionIDs,
                      const std::filesystem::path& customIconsDirectory);
    CustomGroupAction(const ActionGroupDef& group, const std::filesystem::path& customIconsDirectory);

    /// Group row style, opens a sub-bar, built-in source, no badge, output kind none.
    static ActionChrome groupChrome();

    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    ActionIcon icon() const override { return icon_; }
    ActionChrome chrome() const override { return groupChrome(); }
    const std::vector<std::string>& memberActionIDs() const { return memberActionIDs_; }

    /// Never with no members; else for any selection that is not blank.
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;
    /// The members found in `actions`, in that list's order.
    ActionList subActions(const ActionList& actions) const override;

  private:
    std::string id_;
    std::string title_;
    ActionIcon icon_;
    std::vector<std::string> memberActionIDs_;
};

}  // namespace core
