#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "QuorinAction/QuorinKit/QuorinAppearance.hpp"

namespace app {

/// What the General page shows and writes, without its widgets. Main thread.
struct GeneralPageModel {
    GeneralPageModel() = delete;

    /// The Save Location subtitle: the stored folder with the home folder shown as "~", or
    /// "Downloads (Default)" while none is stored.
    static std::string saveLocationSubtitle(std::string_view stored, const std::filesystem::path& home);
    /// The folder the chooser opens at: the stored one ("~" expanded), else the Downloads
    /// folder when there is one.
    static std::optional<std::filesystem::path> chooserStart(std::string_view stored, const std::filesystem::path& home,
                                                             const std::optional<std::filesystem::path>& downloads);

    /// The appearance a stored raw value stands for; anything unknown is `system`.
    static QuorinAppearance appearance(std::optional<std::string_view> stored);

    /// "Appear Automatically" as an enabled-state notice leaves it: the payload when it carries
    /// one, else the stored value.
    static bool enabledStateAfterNotice(std::optional<bool> payload, const core::SettingsStore& settings);

    /// One link-reply entry as listed: "scheme://*" as "scheme (any address)" (the scheme cut at
    /// 40 characters), any other entry cut at 60; control characters never reach the screen.
    static std::string linkReplyLabel(std::string_view entry);
    /// The entries in the order they are listed: ascending by plain comparison.
    static std::vector<std::string> linkReplies(const std::set<std::string>& entries);
};

}  // namespace app
