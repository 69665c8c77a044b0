#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Integration/IntegrationSettingsBridge.hpp"
#include "Core/Settings/AnySettingKey.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Json.hpp"

namespace app {

/// One change a link asks for, as the confirmation shows it.
struct DeepLinkSettingChange {
    std::string name;
    std::string label;
    std::string value;

    bool operator==(const DeepLinkSettingChange&) const = default;
};

/// What the running application does after a link wrote a setting. The shell supplies the
/// real reactions; every default does nothing.
class IntegrationSideEffects {
public:
    virtual ~IntegrationSideEffects() = default;
    virtual void enabledStateChanged(bool /*enabled*/) {}
    virtual void menuBarVisibilityChanged(bool /*visible*/) {}
    virtual void startAtLoginChanged(bool /*enabled*/) {}
    virtual void aiStateChanged() {}
};

/// Which settings deep links may read and write, which text values they may set, how a change
/// is shown in the confirmation, and what follows a write. Stateless; main thread.
struct IntegrationSettings {
    IntegrationSettings() = delete;

    /// The only settings links may touch, built afresh on each call. Custom actions,
    /// extension trust and sources, disabled packages, groups and the allowed reply
    /// destinations are deliberately absent.
    static std::vector<core::AnySettingKey> curatedKeys();
    static const core::IntegrationSettingsBridge::AllowedValues& allowedStringValues();
    /// The levels the popup knows for its two integer settings; a link's value outside them is
    /// refused before the confirmation shows it.
    static const core::IntegrationSettingsBridge::IntegerRanges& allowedIntegerRanges();
    static const std::vector<std::string>& confirmationPriority();

    static DeepLinkSettingChange describe(const core::IntegrationSettingsBridge::PreviewedChange& change);
    /// Priority names first, in their order; the rest by name.
    static std::vector<DeepLinkSettingChange> orderedForConfirmation(std::vector<DeepLinkSettingChange> changes);
    static std::string label(std::string_view settingName);
    static std::string displayValue(std::string_view plainJSON);
    /// One line of safe display text: control, newline and format characters (bidirectional
    /// overrides, zero-width characters) become spaces, runs of spaces one, no leading or
    /// trailing space; longer than `limit` characters: the first `limit` and "…".
    static std::string sanitizedForDisplay(std::string_view text, std::optional<std::size_t> limit);
    /// "popupTheme" read as its category: "glass" or "classic".
    static std::map<std::string, core::json::Json> normalizedForRead(std::map<std::string, core::json::Json> values);
    static void postSideEffects(const std::vector<std::string>& writtenNames, core::SettingsStore& store,
                                IntegrationSideEffects& effects);
    /// The six popup settings back to their defaults; the switches are not touched.
    static void resetAppearance(core::SettingsStore& store);
};

}  // namespace app
