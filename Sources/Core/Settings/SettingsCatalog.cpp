/*
 * Lists the settings that are exported together, as type-erased keys so that settings of different
 * value types fit in one vector.
 */
#include "Core/Settings/SettingsCatalog.hpp"

#include "Core/Settings/SettingKeys.hpp"

namespace core {

std::vector<AnySettingKey> SettingsCatalog::coreKeys() {
    using K = SettingKeys;
    // The order here is the dump order, so moving an entry changes the output. A setting missing
    // from the list is left out of whatever is built from it, without an error, so a new
    // exportable setting needs its own line. Option values of actions have no entry: their keys
    // are built from an action and an option identifier, so there is no fixed key to name here.
    return {
        K::actionOrder().erased(),
        K::disabledActionIDs().erased(),
        K::disabledPackages().erased(),
        K::disabledContextualActionIDs().erased(),
        K::contextualActionsEnabled().erased(),
        K::actionUsageRecency().erased(),
        K::extensionGroupMemberOrder().erased(),
        K::actionAliases().erased(),
        K::extensionTrust().erased(),
        K::extensionTrustHashes().erased(),
        K::extensionSources().erased(),
        K::extensionTrustMigrated().erased(),
        K::extensionTrustHashScheme().erased(),
        K::isAppEnabled().erased(),
        K::isAIEnabled().erased(),
        K::isMouseHoldEnabled().erased(),
        K::hasCompletedOnboarding().erased(),
        K::hasDismissedPostOnboardingCoachMark().erased(),
        K::startAtLogin().erased(),
        K::completionCopyToClipboard().erased(),
        K::automaticallyChecksForUpdates().erased(),
        K::automaticallyDownloadsUpdates().erased(),
        K::notifyOnUpdate().erased(),
        K::updateChannel().erased(),
        K::popupBarWidth().erased(),
        K::popupScale().erased(),
        K::popupTheme().erased(),
        K::popupThemeColor().erased(),
        K::popupAlignment().erased(),
        K::popupVerticalPosition().erased(),
        K::mouseHoldDuration().erased(),
        K::pauseUntilTimestamp().erased(),
        K::lastRunVersion().erased(),
        K::lastRunBuild().erased(),
        K::calendarProvider().erased(),
        K::searchURL().erased(),
        K::fileSaveLocation().erased(),
        K::actionCustomizations().erased(),
        K::actionGroups().erased(),
        K::customActions().erased(),
    };
}

}  // namespace core
