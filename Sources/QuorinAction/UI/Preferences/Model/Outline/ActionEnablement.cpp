/*
 * Builds the on/off switches for single actions and whole packages as pairs of read and write
 * functions. Where a switch reads and writes depends on the action: the AI manager for AI actions,
 * otherwise the sets of disabled ids, with the package service called as well when a package has
 * to be enabled or disabled. The sets hold what is off, so an id missing from them counts as on.
 * State is read again at each call, except for the gate reason, which is fixed when the binding is
 * made.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"

namespace app {

namespace {

std::set<std::string> without(std::set<std::string> ids, const std::string& id) {
    ids.erase(id);
    return ids;
}

std::set<std::string> with(std::set<std::string> ids, const std::string& id) {
    ids.insert(id);
    return ids;
}

/// Writes the set only when it changes, so an unchanged switch stores nothing.
void remove(const SetBinding& binding, const std::string& id) {
    auto ids = binding.get();
    if (ids.contains(id)) binding.set(without(std::move(ids), id));
}

void insert(const SetBinding& binding, const std::string& id) {
    auto ids = binding.get();
    if (!ids.contains(id)) binding.set(with(std::move(ids), id));
}

}  // namespace

std::optional<std::string> ActionEnablement::lockReason(const std::optional<core::ExtensionGateReason>& gatedReason) {
    // Only the need for a newer app gives a lock text; a package gated for another reason gets
    // none.
    if (!gatedReason || !std::holds_alternative<core::ExtensionGateReason::NeedsNewerApp>(gatedReason->value))
        return std::nullopt;
    return extensionGateDescription(*gatedReason);
}

bool ActionEnablement::isPackageOn(const std::string& packageID,
                                   const std::optional<core::ExtensionGateReason>& gatedReason,
                                   const std::set<std::string>& disabledPackages) {
    // A gate reason wins over the stored set: a gated package reads as off even when its id is not
    // listed there.
    return !gatedReason && !disabledPackages.contains(packageID);
}

BoolBinding ActionEnablement::binding(const core::ActionPtr& action, SetBinding disabledActionIDs,
                                      SetBinding disabledPackages, Services services) {
    const auto id = action->id();
    const auto chrome = action->chrome();
    // The returned functions keep references to these two services, so both must outlive the
    // binding.
    auto& ai = services.ai;
    auto& packages = services.packages;
    // The order of the cases matters: the action that launches AI drives the global AI switch and
    // is taken out before the preset and package cases.
    if (chrome.launchesAI()) {
        return {[&ai] { return ai.isAIEnabled(); }, [&ai](bool on) { ai.setAIEnabled(on); }};
    }
    if (core::ActionIdentity::isAIPreset(chrome)) {
        return {[&ai, id] {
                    // The preset is looked up at each call, so one removed since the binding was
                    // made reads as off and ignores writes.
                    const auto preset = ai.presetForActionID(id);
                    return preset && preset->isEnabled;
                },
                [&ai, id](bool on) {
                    auto preset = ai.presetForActionID(id);
                    if (!preset) return;
                    preset->isEnabled = on;
                    ai.updatePreset(*preset);
                }};
    }
    // A gate placeholder reads as off whatever the sets say, so switching it off does nothing.
    if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(action.get())) {
        const auto packageID = gated->packageID();
        return {[] { return false; },
                [&packages, id, packageID, disabledActionIDs, disabledPackages](bool on) {
                    if (!on) return;
                    // The sets change only when enable() calls back, not when the switch is
                    // pressed. The inner function copies what it needs because it may run later.
                    packages.enable(packageID, [=] {
                        remove(disabledActionIDs, id);
                        remove(disabledPackages, packageID);
                    });
                },
                lockReason(gated->reason())};
    }
    if (const auto packageID = core::ActionIdentity::extensionPackageID(chrome)) {
        return {[id, packageID = *packageID, disabledActionIDs, disabledPackages] {
                    // The action is on only when neither its own id nor its package's id is
                    // disabled.
                    return !disabledActionIDs.get().contains(id) && !disabledPackages.get().contains(packageID);
                },
                [&packages, id, packageID = *packageID, disabledActionIDs, disabledPackages](bool on) {
                    if (!on) {
                        // Switching one action off leaves its package on, so the package's other
                        // actions keep their state.
                        insert(disabledActionIDs, id);
                        return;
                    }
                    if (!disabledPackages.get().contains(packageID)) {
                        remove(disabledActionIDs, id);
                        return;
                    }
                    // Switching on one action of a disabled package enables the whole package.
                    // With a and b disabled along with their package, switching a on clears a and
                    // the package but leaves b off; had b not been listed, it would come on too.
                    packages.enable(packageID, [=] {
                        remove(disabledActionIDs, id);
                        remove(disabledPackages, packageID);
                    });
                }};
    }
    // What remains has neither an AI switch nor a package, so its own id in the disabled set
    // decides alone.
    return {[id, disabledActionIDs] { return !disabledActionIDs.get().contains(id); },
            [id, disabledActionIDs](bool on) {
                if (on) {
                    remove(disabledActionIDs, id);
                } else {
                    insert(disabledActionIDs, id);
                }
            }};
}

BoolBinding ActionEnablement::packageBinding(const std::string& packageID,
                                             const std::optional<core::ExtensionGateReason>& gatedReason,
                                             SetBinding disabledPackages, Services services) {
    auto& packages = services.packages;
    return {[gatedReason, packageID, disabledPackages] { return isPackageOn(packageID, gatedReason, disabledPackages.get()); },
            [&packages, packageID, disabledPackages](bool on) {
                if (on) {
                    packages.enable(packageID, [=] { remove(disabledPackages, packageID); });
                } else {
                    // Switching off is stored at once, before the service is told, while switching
                    // on is stored only from the callback. The ids of single disabled actions are
                    // not touched here.
                    insert(disabledPackages, packageID);
                    packages.disable(packageID);
                }
            },
            lockReason(gatedReason)};
}

}  // namespace app
