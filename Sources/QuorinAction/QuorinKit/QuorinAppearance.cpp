/*
 * Keeps the appearance choice in the user defaults as a raw string and turns it into a forced
 * scheme or a localized title. Reading goes through fromRaw and falls back to the system choice,
 * and writing goes through toRaw, so both must agree on the spelling.
 */
#include "QuorinAction/QuorinKit/QuorinAppearance.hpp"

#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

// These strings are the stored format. With one respelled, choices saved earlier would read back
// as the fallback.
std::string_view toRaw(QuorinAppearance appearance) {
    switch (appearance) {
        case QuorinAppearance::light: return "light";
        case QuorinAppearance::dark: return "dark";
        case QuorinAppearance::system: return "system";
    }
    return "system";
}

QuorinAppearance QuorinAppearances::stored(const core::UserDefaults& defaults) {
    const auto object = defaults.object(std::string(defaultsKey));
    if (!object) return fallback;
    // Points into the object above, which therefore has to stay in scope until the text is
    // converted.
    const auto* text = object->getIf<std::string>();
    if (!text) return fallback;
    return core::fromRaw<QuorinAppearance>(*text).value_or(fallback);
}

void QuorinAppearances::store(QuorinAppearance appearance, core::UserDefaults& defaults) {
    defaults.set(core::PropertyList(std::string(toRaw(appearance))), std::string(defaultsKey));
}

std::optional<ColorScheme> QuorinAppearances::forcedScheme(QuorinAppearance appearance) {
    switch (appearance) {
        case QuorinAppearance::light: return ColorScheme::light;
        case QuorinAppearance::dark: return ColorScheme::dark;
        case QuorinAppearance::system: return std::nullopt;
    }
    // Reached only by a value outside the enumeration, which forces nothing, like system.
    return std::nullopt;
}

std::string QuorinAppearances::title(QuorinAppearance appearance, QuorinLanguage language) {
    switch (appearance) {
        case QuorinAppearance::light: return QuorinKitStrings::text(QuorinKitText::appearanceLight, language);
        case QuorinAppearance::dark: return QuorinKitStrings::text(QuorinKitText::appearanceDark, language);
        case QuorinAppearance::system: return QuorinKitStrings::text(QuorinKitText::appearanceSystem, language);
    }
    return {};
}

}  // namespace app

namespace core {
// The header declares this specialization, so stored() can call it ahead of the definition here.
template <>
std::optional<app::QuorinAppearance> fromRaw<app::QuorinAppearance>(std::string_view raw) {
    return findRaw(app::kAllQuorinAppearances, raw);
}
}  // namespace core
