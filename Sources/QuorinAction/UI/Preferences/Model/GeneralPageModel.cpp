/*
 * Translates stored General page settings into display text, start folders and enum values, each
 * function working from its arguments alone. Missing values fall back to a default or to the
 * caller's alternative.
 */
#include "QuorinAction/UI/Preferences/Model/GeneralPageModel.hpp"

#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/RawEnum.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/Settings/IntegrationSettings.hpp"

namespace app {

std::string GeneralPageModel::saveLocationSubtitle(std::string_view stored, const std::filesystem::path& home) {
    if (stored.empty()) return core::L("Downloads (Default)");
    const std::string homeText = home.lexically_normal().string();
    std::string_view base = homeText;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    // The character after the home path must be a slash or the end, so with home "/home/user" the
    // folder "/home/user/Pics" becomes "~/Pics" but "/home/user2" stays whole. A home of "/" is
    // left out, since every absolute path would match it.
    if (base.size() > 1 && stored.starts_with(base) && (stored.size() == base.size() || stored[base.size()] == '/')) {
        return "~" + std::string(stored.substr(base.size()));
    }
    return std::string(stored);
}

std::optional<std::filesystem::path> GeneralPageModel::chooserStart(std::string_view stored,
                                                                    const std::filesystem::path& home,
                                                                    const std::optional<std::filesystem::path>& downloads) {
    if (stored.empty()) return downloads;
    if (stored == "~") return home;
    // Both characters of "~/" are dropped: joining a path that still began with a slash would
    // discard home and give the absolute path instead.
    if (stored.starts_with("~/")) return home / std::filesystem::path(stored.substr(2));
    return std::filesystem::path(stored);
}

QuorinAppearance GeneralPageModel::appearance(std::optional<std::string_view> stored) {
    if (!stored) return QuorinAppearances::fallback;
    return core::fromRaw<QuorinAppearance>(*stored).value_or(QuorinAppearances::fallback);
}

bool GeneralPageModel::enabledStateAfterNotice(std::optional<bool> payload, const core::SettingsStore& settings) {
    return payload.value_or(settings.get(core::SettingKeys::isAppEnabled()));
}

std::string GeneralPageModel::linkReplyLabel(std::string_view entry) {
    constexpr std::string_view anyAddress = "://*";
    // The suffix is removed before the text is cut, so a long scheme can't push the "any address"
    // wording out of the label.
    if (entry.ends_with(anyAddress)) {
        entry.remove_suffix(anyAddress.size());
        return QuorinKitStrings::format(core::L("%@ (any address)"), {IntegrationSettings::sanitizedForDisplay(entry, 40)});
    }
    return IntegrationSettings::sanitizedForDisplay(entry, 60);
}

std::vector<std::string> GeneralPageModel::linkReplies(const std::set<std::string>& entries) {
    return {entries.begin(), entries.end()};
}

}  // namespace app
