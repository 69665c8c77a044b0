#pragma once

#include <optional>
#include <string>

namespace app {

/// A language as a BCP 47 identifier: a language code, optionally followed by script and region
/// parts ("en", "pt-BR", "zh-Hant").
struct Language {
    std::string identifier;

    /// The part before the first "-" or "_", lower-cased; nothing for an empty identifier.
    std::optional<std::string> languageCode() const;
    /// The region part ("BR" of "pt-BR"); nothing when there is none.
    std::optional<std::string> region() const;
    /// The language's name in the current (ICU default) locale ("English", "Spanish").
    std::string displayName() const;

    /// The language of the current (ICU default) locale, with its script and region.
    static Language current();

    bool operator==(const Language&) const = default;
};

}  // namespace app
