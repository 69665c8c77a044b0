/*
 * Picks how an icon tile looks: its corner from its size, its colour from a symbol name or a page
 * id, and its text from a string. Symbol names are searched for keywords in an ordered table built
 * on first use, while page ids are compared whole, except that extension ids lose their prefix and
 * go to SettingsTint.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

#include <array>
#include <cmath>
#include <initializer_list>

#include "Core/System/Text.hpp"

namespace app {

namespace {

struct KeywordGroup {
    // An initializer_list does not own its elements. They live as long as the table only because
    // each group is brace-initialized in place there; a list copied in from a temporary would
    // dangle.
    std::initializer_list<std::string_view> keywords;
    SettingsColor color;
};

// The order carries meaning: the first group whose keyword the name contains wins (so
// "folder.badge.gearshape" is a gear, "dock.rectangle" a dock before the "doc" files).
const std::array<KeywordGroup, 32>& keywordGroups() {
    // Keywords match anywhere in the name, so a broad one must stand below the narrower ones it
    // would swallow: "arrow" after "arrow.turn", and "circle" last, so that "info.circle.fill" is
    // caught by "info" first.
    static const std::array<KeywordGroup, 32> groups = {{
        {{"paint", "brush", "palette"}, SettingsTint::appearance},
        {{"gear"}, SettingsTint::general},
        {{"slider"}, SettingsTint::appearance},
        {{"square.stack"}, SettingsTint::customize},
        {{"key", "command", "keyboard"}, fixedColor(0.98, 0.52, 0.12)},
        {{"checklist", "rules"}, SettingsTint::appRules},
        {{"bag", "cart"}, SettingsTint::store},
        {{"question", "info"}, SettingsTint::about},
        {{"shield", "lock", "check"}, fixedColor(0.20, 0.78, 0.42)},
        {{"sparkle"}, fixedColor(0.48, 0.36, 0.96)},
        {{"cursor", "mouse"}, fixedColor(0.12, 0.56, 0.98)},
        {{"hand", "tap"}, fixedColor(0.98, 0.46, 0.09)},
        {{"folder"}, fixedColor(0.05, 0.72, 0.85)},
        {{"menubar", "dock"}, fixedColor(0.30, 0.65, 0.98)},
        {{"update", "download"}, fixedColor(0.10, 0.74, 0.66)},
        {{"bell", "lightbulb"}, fixedColor(0.96, 0.62, 0.05)},
        {{"globe", "link", "safari"}, fixedColor(0.12, 0.56, 0.98)},
        {{"quote"}, fixedColor(0.20, 0.78, 0.42)},
        {{"terminal"}, fixedColor(0.48, 0.36, 0.96)},
        {{"book"}, fixedColor(0.98, 0.45, 0.09)},
        {{"trash", "delete"}, fixedColor(0.92, 0.26, 0.21)},
        {{"shippingbox", "package"}, fixedColor(0.70, 0.45, 0.20)},
        {{"exclamationmark", "warning"}, fixedColor(0.98, 0.46, 0.09)},
        {{"calendar", "event"}, fixedColor(0.15, 0.78, 0.40)},
        {{"textformat", "font"}, fixedColor(0.10, 0.74, 0.66)},
        {{"rectangle.split", "split"}, fixedColor(0.35, 0.34, 0.84)},
        {{"app.dashed", "dashed"}, fixedColor(0.65, 0.35, 0.95)},
        {{"magnifyingglass", "search"}, fixedColor(0.05, 0.52, 0.98)},
        {{"arrow.turn", "finished", "delivery"}, fixedColor(0.20, 0.78, 0.42)},
        {{"doc", "file"}, fixedColor(0.54, 0.54, 0.58)},
        {{"arrow"}, fixedColor(0.55, 0.45, 0.85)},
        {{"sun", "moon", "circle"}, fixedColor(0.45, 0.45, 0.50)},
    }};
    return groups;
}

constexpr std::string_view kExtensionPagePrefix = "extension:";

}  // namespace

double SettingsDesignRules::iconTileRadiusFor(double size) {
    const double target = size * 0.225;
    double best = 6;
    // The candidates must stay in ascending order: the strict comparison then keeps the smaller on
    // a tie, so a target of 8 stays at 6. Size 20 has target 4.5 and keeps 6; size 40 has target 9
    // and takes 10.
    for (const double candidate : {10.0, 16.0}) {
        if (std::abs(candidate - target) < std::abs(best - target)) best = candidate;
    }
    return best;
}

SettingsColor SettingsDesignRules::iconTileColor(std::string_view systemImage) {
    // The keywords are written in lower case and the search below is case-sensitive, so the name
    // has to be lowered first.
    const std::string name = core::text::lowercasedRoot(systemImage);
    for (const auto& group : keywordGroups()) {
        for (const auto keyword : group.keywords) {
            if (name.find(keyword) != std::string::npos) return group.color;
        }
    }
    return SettingsTint::velloq;
}

SettingsColor SettingsDesignRules::iconTileColorForPage(std::string_view pageID) {
    if (pageID.starts_with(kExtensionPagePrefix)) {
        return SettingsTint::extensionTint(pageID.substr(kExtensionPagePrefix.size()));
    }
    // These strings must match what SettingsPage::id() returns; an id changed on one side alone
    // would drop to the last line without any error. "ai" and the "builtin:" ids also end there.
    if (pageID == "general") return SettingsTint::general;
    if (pageID == "appearance") return SettingsTint::appearance;
    if (pageID == "customize") return SettingsTint::customize;
    if (pageID == "shortcuts") return SettingsTint::shortcuts;
    if (pageID == "appRules") return SettingsTint::appRules;
    if (pageID == "about") return SettingsTint::about;
    return SettingsTint::velloq;
}

std::string SettingsDesignRules::tileText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text that is empty or only blanks stops here, so the second search is sure to find a
    // character.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    // Cutting by grapheme keeps a letter and its combining accent together. For "  abc " first is
    // 2 and last is 4, so three characters remain and the tile shows "ab".
    const auto characters = core::text::graphemes(text.substr(first, last - first + 1));
    std::string result;
    for (std::size_t index = 0; index < characters.size() && index < 2; ++index) result += characters[index];
    return result;
}

}  // namespace app
