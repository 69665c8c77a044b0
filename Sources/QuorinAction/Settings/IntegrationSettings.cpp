/*
 * Sets the bounds for settings reached through deep links and turns requested changes into text
 * for a confirmation. The key list, the permitted texts and the integer ranges state what may be
 * written; describe() gives a previewed change its label and cleaned value, and
 * orderedForConfirmation() sorts the results. After a write, postSideEffects() reads the store and
 * tells the application which switches were written. The tables and checks match settings by name
 * as plain text, so a renamed setting must be changed in each place that spells it.
 */
#include "QuorinAction/Settings/IntegrationSettings.hpp"

#include <algorithm>

#include "Core/Settings/PopupBarAlignment.hpp"
#include "Core/Settings/PopupVerticalPosition.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

#include <unicode/uchar.h>

namespace app {

namespace {

struct CuratedLabel {
    const char* name;
    const char* label;
};

// The labels are the texts handed to core::L for translation. A setting without an entry here is
// still shown, under its raw name, because label() falls back to that.
constexpr CuratedLabel kLabels[] = {
    {"isAppEnabled", "Enable Contextual Actions"},
    {"isMouseHoldEnabled", "Hold Mouse to Trigger"},
    {"showMenuBarIcon", "Show Menu Bar Icon"},
    {"startAtLogin", "Start at Login"},
    {"aiEnabled", "AI Actions"},
    {"popupTheme", "Popup Theme"},
    {"popupThemeColor", "Popup Color"},
    {"popupAlignment", "Horizontal Position"},
    {"popupVerticalPosition", "Vertical Position"},
    {"popupScale", "Popup Scale"},
    {"popupBarWidth", "Popup Width"},
};

bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Takes the permitted texts from the enum's own case array, so a case added there is accepted from
// links without an edit here.
template <typename E, std::size_t N>
std::set<std::string> rawValues(const std::array<E, N>& cases) {
    std::set<std::string> values;
    for (const auto value : cases) values.emplace(core::toRaw(value));
    return values;
}

}  // namespace

std::vector<core::AnySettingKey> IntegrationSettings::curatedKeys() {
    using K = core::SettingKeys;
    return {K::isAppEnabled().erased(),          K::isMouseHoldEnabled().erased(),
            AppSettingKeys::showMenuBarIcon().erased(), K::startAtLogin().erased(),
            K::isAIEnabled().erased(),           K::popupTheme().erased(),
            K::popupThemeColor().erased(),       K::popupAlignment().erased(),
            K::popupVerticalPosition().erased(), K::popupScale().erased(),
            K::popupBarWidth().erased()};
}

const core::IntegrationSettingsBridge::AllowedValues& IntegrationSettings::allowedStringValues() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const core::IntegrationSettingsBridge::AllowedValues values{
        {"popupTheme", {"classic", "glass"}},
        {"popupThemeColor", {"system", "light", "dark"}},
        {"popupAlignment", rawValues(core::kAllPopupBarAlignments)},
        {"popupVerticalPosition", rawValues(core::kAllPopupVerticalPositions)},
    };
    return values;
}

const core::IntegrationSettingsBridge::IntegerRanges& IntegrationSettings::allowedIntegerRanges() {
    static const core::IntegrationSettingsBridge::IntegerRanges ranges{
        {"popupScale", {1, 5}},
        {"popupBarWidth", {1, 5}},
    };
    return ranges;
}

const std::vector<std::string>& IntegrationSettings::confirmationPriority() {
    static const std::vector<std::string> names{"startAtLogin", "isAppEnabled"};
    return names;
}

DeepLinkSettingChange IntegrationSettings::describe(const core::IntegrationSettingsBridge::PreviewedChange& change) {
    return {change.name, label(change.name), displayValue(change.plainJSON)};
}

std::vector<DeepLinkSettingChange> IntegrationSettings::orderedForConfirmation(
    std::vector<DeepLinkSettingChange> changes) {
    const auto& priority = confirmationPriority();
    // A name outside the priority list gets the list's size as its rank, since find returns the
    // end: "startAtLogin" is 0, "isAppEnabled" 1, and others are 2 and so tie, leaving the name to
    // decide.
    const auto rank = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(priority.begin(), priority.end(), name) - priority.begin());
    };
    // The stable sort keeps two changes with the same name in the order they came in.
    std::stable_sort(changes.begin(), changes.end(), [&](const auto& a, const auto& b) {
        const auto ra = rank(a.name);
        const auto rb = rank(b.name);
        if (ra != rb) return ra < rb;
        return a.name < b.name;
    });
    return changes;
}

std::string IntegrationSettings::label(std::string_view settingName) {
    for (const auto& entry : kLabels) {
        if (settingName == entry.name) return core::L(entry.label);
    }
    return std::string(settingName);
}

std::string IntegrationSettings::displayValue(std::string_view plainJSON) {
    if (plainJSON == "true") return core::L("On");
    if (plainJSON == "false") return core::L("Off");
    // A JSON string is shown without its quotes and with its escapes resolved. Numbers, lists and
    // text that does not parse fall through and are shown as written.
    if (const auto value = core::json::parse(plainJSON); value && value->is_string()) {
        return sanitizedForDisplay(value->get<std::string>(), 40);
    }
    return sanitizedForDisplay(plainJSON, 40);
}

std::string IntegrationSettings::sanitizedForDisplay(std::string_view text, std::optional<std::size_t> limit) {
    // Invalid UTF-8 (the link's text is outside input) is shown with replacement characters.
    const std::string valid = core::text::isValidUTF8(text) ? std::string(text) : core::text::decodeUTF8Lossy(text);
    auto scalars = core::text::scalars(valid);
    for (auto& c : scalars) {
        const auto category = u_charType(static_cast<UChar32>(c));
        // Each such character turns into a space instead of vanishing, so the words on either side
        // stay apart: "a", a line break and "b" give "a b", not "ab".
        if (u_iscntrl(static_cast<UChar32>(c)) || isNewline(c) || category == U_FORMAT_CHAR) c = U' ';
    }
    std::vector<std::string> pieces;
    // Dropping the empty pieces both collapses runs of spaces and trims the ends: "  a   b "
    // leaves just "a" and "b" to join.
    for (const auto& piece : core::text::split(core::text::fromScalars(scalars), ' ')) {
        if (!piece.empty()) pieces.push_back(piece);
    }
    std::string joined = core::text::join(pieces, " ");
    if (!limit) return joined;
    // Length is counted in graphemes, so a letter with a combining accent is not cut in half. With
    // a limit of 3, "abc" stays as it is and "abcd" becomes "abc…", the ellipsis coming on top of
    // the limit.
    const auto characters = core::text::graphemes(joined);
    if (characters.size() <= *limit) return joined;
    std::string shortened;
    for (std::size_t i = 0; i < *limit; ++i) shortened += characters[i];
    return shortened + "…";
}

std::map<std::string, core::json::Json> IntegrationSettings::normalizedForRead(
    std::map<std::string, core::json::Json> values) {
    const auto theme = values.find("popupTheme");
    if (theme != values.end() && theme->second.is_string()) {
        // Any text other than "glass" reads as "classic"; a missing or non-string entry is left as
        // it is.
        theme->second = theme->second.get<std::string>() == "glass" ? "glass" : "classic";
    }
    return values;
}

void IntegrationSettings::postSideEffects(const std::vector<std::string>& writtenNames, core::SettingsStore& store,
                                          IntegrationSideEffects& effects) {
    const auto written = [&](std::string_view name) {
        return std::find(writtenNames.begin(), writtenNames.end(), name) != writtenNames.end();
    };
    using K = core::SettingKeys;
    // Values come from the store, not from the request, so the write must be finished before this
    // runs. The calls follow the order here, whatever the order of writtenNames, and a name listed
    // twice still causes one call. Names without a line here, such as "popupTheme", cause none.
    if (written("isAppEnabled")) effects.enabledStateChanged(store.get(K::isAppEnabled()));
    if (written("showMenuBarIcon")) effects.menuBarVisibilityChanged(store.get(AppSettingKeys::showMenuBarIcon()));
    if (written("startAtLogin")) effects.startAtLoginChanged(store.get(K::startAtLogin()));
    if (written("aiEnabled")) effects.aiStateChanged();
}

void IntegrationSettings::resetAppearance(core::SettingsStore& store) {
    using K = core::SettingKeys;
    // Writes explicit values instead of removing the entries. The two levels go to 3, the middle
    // of the 1 to 5 range links may set.
    store.set(K::popupTheme(), "classic");
    store.set(K::popupThemeColor(), "system");
    store.set(K::popupAlignment(), "left");
    store.set(K::popupVerticalPosition(), "auto");
    store.set(K::popupScale(), 3);
    store.set(K::popupBarWidth(), 3);
}

}  // namespace app
