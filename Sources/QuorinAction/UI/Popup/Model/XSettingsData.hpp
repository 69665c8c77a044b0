#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace app {

/// The desktop's XSETTINGS, decoded from the settings manager's `_XSETTINGS_SETTINGS` property
/// (integers and strings; colours are skipped). Pure.
struct XSettingsData {
    std::map<std::string, std::variant<std::int32_t, std::string>> values;

    /// None when the bytes are not a well-formed settings list.
    static std::optional<XSettingsData> parse(std::span<const std::uint8_t> bytes);

    std::optional<std::string> string(const std::string& name) const;
    std::optional<std::int32_t> integer(const std::string& name) const;

    /// Dark when "Net/ThemeName" names a dark theme; none without a theme name.
    std::optional<bool> prefersDark() const;
    /// Reduced motion when "Gtk/EnableAnimations" is 0; none when it is not set.
    std::optional<bool> reducesMotion() const;
};

}  // namespace app
