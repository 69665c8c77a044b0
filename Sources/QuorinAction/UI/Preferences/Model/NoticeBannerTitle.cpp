/*
 * Chooses a banner's heading and its confirm button's label from the confirm verb, which is
 * expected already translated; a confirmation with a verb ignores the title it was given, and a
 * missing verb falls back to the title or to "Continue".
 */
#include "QuorinAction/UI/Preferences/Model/NoticeBannerTitle.hpp"

#include "Core/System/Localization.hpp"

namespace app {

std::string NoticeBannerTitle::displayTitle(const std::string& title, bool isConfirmation,
                                            const std::optional<std::string>& confirmTitle) {
    if (!isConfirmation || !confirmTitle) return title;
    // Compared as translated, so a translated verb gets its translated question.
    if (*confirmTitle == core::L("Uninstall")) return core::L("Uninstall?");
    if (*confirmTitle == core::L("Delete")) return core::L("Delete?");
    return *confirmTitle + "?";
}

std::string NoticeBannerTitle::confirmLabel(const std::optional<std::string>& confirmTitle) {
    return confirmTitle ? *confirmTitle : core::L("Continue");
}

}  // namespace app
