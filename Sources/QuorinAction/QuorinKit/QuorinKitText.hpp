#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/RawEnum.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

namespace app {

/// The kit's own texts, the same in every product built on it; "%@" marks a value filled in
/// order by `QuorinKitStrings::format`.
enum class QuorinKitText {
    settings,
    checkForUpdates,
    about,
    quit,
    version,
    updates,
    updatesDetail,
    checkForUpdatesButton,
    linksHeader,
    website,
    support,
    privacy,
    terms,
    credit,
    signature,
    next,
    back,
    continue_,
    getStarted,
    skip,
    grant,
    granted,
    reviewIntroduction,
    settingsWindowTitle,
    appearance,
    appearanceLight,
    appearanceDark,
    appearanceSystem,
    showQuorlet,
    showQuorletDetail,
};
inline constexpr std::size_t kQuorinKitTextCount = 30;

/// Every key in table order.
const std::array<QuorinKitText, kQuorinKitTextCount>& allQuorinKitTexts();
/// The key's name ("continue" for `continue_`).
std::string_view toRaw(QuorinKitText key);

struct QuorinKitTexts {
    QuorinKitTexts() = delete;

    /// The web domain the updates come from.
    static constexpr std::string_view makerDomain = "marwenhale.com";

    /// The raw table text, placeholders left in.
    static std::string text(QuorinKitText key, QuorinLanguage language);
};

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinKitText> fromRaw<app::QuorinKitText>(std::string_view raw);
}  // namespace core
