#pragma once

#include <optional>
#include <string>

namespace app {

/// The first line of a notice banner: a confirmation asks its question with the confirm verb
/// ("Delete?", "Uninstall?" as translated; another verb with "?" after it); every other notice,
/// and a confirmation without a verb, shows its title.
struct NoticeBannerTitle {
    NoticeBannerTitle() = delete;

    static std::string displayTitle(const std::string& title, bool isConfirmation,
                                    const std::optional<std::string>& confirmTitle);
    /// The confirm button's label: the verb, else "Continue" as translated.
    static std::string confirmLabel(const std::optional<std::string>& confirmTitle);
};

}  // namespace app
