#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Actions/ActionGroupDef.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

namespace app {

struct OutlineNode;
using OutlineNodePtr = std::shared_ptr<const OutlineNode>;
/// The root rows of the Actions outline, in popup-bar order.
using OutlineTree = std::vector<OutlineNodePtr>;

/// One row of the Actions outline. Fixed once made; the tree keeps no copy of the catalogue
/// beyond the actions it shares and is built again on every announced change.
struct OutlineNode {
    /// A user group; root level, its children are `GroupMember` rows.
    struct CustomGroup {
        core::ActionGroupDef group;
        core::ActionPtr action;  // the catalogue action whose id is the group's
    };
    /// A root row whose action opens sub-actions (a package's group action) or the AI Tools
    /// entry; children are `ExtensionSubAction` (package) or `GroupMember` rows (AI presets).
    struct ExtensionGroup {
        core::ActionPtr action;
    };
    struct StandaloneAction {
        core::ActionPtr action;
    };
    /// Introduces the actions of a package that has no group action; a leaf.
    struct PackageHeader {
        std::string packageID;
        std::string title;
        std::optional<core::ExtensionGateReason> gatedReason;
    };
    struct GroupMember {
        core::ActionPtr action;
        std::string parentGroupID;
    };
    struct ExtensionSubAction {
        core::ActionPtr action;
        std::string parentGroupID;
    };
    using Kind = std::variant<CustomGroup, ExtensionGroup, StandaloneAction, PackageHeader, GroupMember, ExtensionSubAction>;

    std::string id;  // the group's or action's id; "pkg." + package id for a header
    Kind kind;
    std::vector<OutlineNodePtr> children;
    std::string title;        // as the table shows it (the user's title applied)
    core::ActionIcon icon;    // as the table shows it; a header's is the package symbol
    std::string signature;    // title, icon and definitions of the row and its children; never the enabled state

    /// Fills title, icon and signature from the customisations.
    static OutlineNodePtr make(std::string id, Kind kind, std::vector<OutlineNodePtr> children,
                               const core::ActionCustomizationManager& customizations);

    bool isGroup() const;
    bool isCustomGroup() const { return std::holds_alternative<CustomGroup>(kind); }
    bool isPackageHeader() const { return std::holds_alternative<PackageHeader>(kind); }
    /// The action the row stands for; none for a package header.
    core::ActionPtr action() const;

    /// Same length and equal signatures position by position.
    static bool treesEqual(const OutlineTree& a, const OutlineTree& b);
};

/// The symbol a package header shows.
inline constexpr std::string_view kPackageHeaderSymbol = "shippingbox";

}  // namespace app
