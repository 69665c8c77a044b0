#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

namespace app {

class AIServiceManager;

/// A read-write set of ids owned by the caller (the disabled actions, the disabled packages);
/// the setter gets the whole new set.
struct SetBinding {
    std::function<std::set<std::string>()> get;
    std::function<void(const std::set<std::string>&)> set;
};

/// An "enabled" switch's value. `lockReason` is set when the switch cannot be flipped (a
/// package that needs a newer application), with the text that says why.
struct BoolBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
    std::optional<std::string> lockReason = std::nullopt;
};

/// What switching a package asks of the application: enabling trusts the package's files, so
/// it runs only after the user agreed (`approved` runs first, then Core enables and reloads,
/// then "VelloqExtensionsDidChange" is posted); disabling revokes at once. Main thread.
class PackageSwitching {
  public:
    virtual ~PackageSwitching() = default;
    virtual void enable(const std::string& packageID, std::function<void()> approved) = 0;
    virtual void disable(const std::string& packageID) = 0;
};

/// The "enabled" binding of every switch in the Settings window: where an action's state lives
/// depends on its kind, decided once when the binding is made (first rule that applies): the
/// AI master setting for the AI Tools entry, the preset's flag for an AI preset, the package's
/// trust for a gated package placeholder, the disabled sets with the package for an extension
/// command, and the disabled action ids for everything else.
struct ActionEnablement {
    ActionEnablement() = delete;

    struct Services {
        AIServiceManager& ai;
        PackageSwitching& packages;
    };

    static BoolBinding binding(const core::ActionPtr& action, SetBinding disabledActionIDs, SetBinding disabledPackages,
                               Services services);
    /// A gated package reads off; switching on takes the enable path whatever the reason.
    static BoolBinding packageBinding(const std::string& packageID,
                                      const std::optional<core::ExtensionGateReason>& gatedReason,
                                      SetBinding disabledPackages, Services services);
    /// Whether a package's switch reads on: a gated package reads off whatever the set holds.
    static bool isPackageOn(const std::string& packageID, const std::optional<core::ExtensionGateReason>& gatedReason,
                            const std::set<std::string>& disabledPackages);
    /// Why a package's switch cannot be flipped: only a package that needs a newer application.
    static std::optional<std::string> lockReason(const std::optional<core::ExtensionGateReason>& gatedReason);
};

}  // namespace app
