#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The "[Desktop Entry]" group of a freedesktop desktop entry file: its keys (with their
/// "[locale]" suffixes) and string values with the format's escapes ("\s", "\n", "\t", "\r",
/// "\\") undone. Other groups and comments are skipped.
class DesktopEntry {
  public:
    /// Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    /// Nothing when the path is not a regular file (links followed), is larger than 1 MiB,
    /// cannot be read or has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);

    std::optional<std::string> value(const std::string& key) const;
    /// "true" is true, anything else (or nothing) is false.
    bool boolean(const std::string& key) const;
    /// The value of `key[locale]` for the best match of a messages locale
    /// ("lang_COUNTRY.ENCODING@MODIFIER"): lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
    /// lang, then the key without a locale.
    std::optional<std::string> localizedValue(const std::string& key, std::string_view locale) const;

    /// The messages locale of this process: LC_ALL, else LC_MESSAGES, else LANG.
    static std::string currentMessagesLocale();
    /// A value written for a desktop entry: "\\", newline, tab and carriage return escaped.
    static std::string escape(std::string_view value);
    /// The program as the first word of an Exec value: as it stands, or double-quoted with
    /// '"', '`', '$' and '\\' escaped and '%' doubled when it holds a reserved character.
    static std::string execProgram(const std::filesystem::path& program);
    /// `text` with the first `key` of its "[Desktop Entry]" group set to `value` (escaped), the
    /// other lines as they were; the key is added at the group's end when it has none.
    static std::string replacingValue(std::string_view text, std::string_view key, std::string_view value);

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace app
