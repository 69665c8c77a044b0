/*
 * Resolves the stored theme and colour mode, plus the desktop's dark state, into the values a
 * popup surface draws with. The stored strings first become one effective token, either "glass" or
 * a colour mode, and the text colour functions branch on that token. The card chrome takes the
 * token together with a separately resolved scheme, because "glass" alone does not say light or
 * dark. Nothing is kept between calls, so a changed setting shows once the functions are called
 * again.
 */
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {

constexpr PopupRGBA black(double alpha) { return {0, 0, 0, alpha}; }
constexpr PopupRGBA white(double alpha) { return {1, 1, 1, alpha}; }

PopupColor fixed(PopupRGBA rgba) { return {PopupColor::Kind::fixed, rgba}; }

}  // namespace

std::string_view toRaw(PopupThemeModel::Category category) {
    return category == PopupThemeModel::Category::glass ? "glass" : "classic";
}

PopupThemeModel::Category PopupThemeModel::category(std::string_view storedTheme) {
    return storedTheme == "glass" ? Category::glass : Category::classic;
}

PopupColorScheme PopupThemeModel::effectiveScheme(std::string_view appearance, bool systemIsDark) {
    if (appearance == "light") return PopupColorScheme::light;
    if (appearance == "dark") return PopupColorScheme::dark;
    return systemIsDark ? PopupColorScheme::dark : PopupColorScheme::light;
}

std::string PopupThemeModel::classicToken(std::string_view appearance, bool systemIsDark) {
    // An unrecognised mode passes through as it stands, whereas effectiveScheme follows the system
    // for it; restForeground and restSecondary then fall to the adaptive label colours.
    if (appearance != "system") return std::string(appearance);
    return systemIsDark ? "dark" : "light";
}

std::string PopupThemeModel::effectiveTheme(std::string_view storedTheme, std::string_view appearance,
                                            bool systemIsDark) {
    if (category(storedTheme) == Category::glass) return "glass";
    return classicToken(appearance, systemIsDark);
}

PopupColor PopupThemeModel::restForeground(std::string_view effectiveTheme) {
    if (effectiveTheme == "light") return fixed(black(0.85));
    if (effectiveTheme == "dark") return fixed(white(0.9));
    return {PopupColor::Kind::primaryLabel, {}};
}

PopupColor PopupThemeModel::restSecondary(std::string_view effectiveTheme) {
    if (effectiveTheme == "light") return fixed(black(0.55));
    if (effectiveTheme == "dark") return fixed(white(0.6));
    return {PopupColor::Kind::secondaryLabel, {}};
}

PopupRGBA PopupThemeModel::classicSurface(PopupColorScheme scheme) {
    return scheme == PopupColorScheme::dark ? PopupRGBA{0.15, 0.15, 0.165, 1} : PopupRGBA{0.94, 0.94, 0.96, 1};
}

PopupCardChrome PopupThemeModel::cardChrome(double cornerRadius, std::string_view effectiveTheme,
                                            PopupColorScheme scheme, bool reduceTransparency) {
    const bool dark = scheme == PopupColorScheme::dark;
    const bool glass = effectiveTheme == "glass";
    PopupCardChrome chrome;
    chrome.cornerRadius = cornerRadius;
    chrome.glassBackground = glass && !reduceTransparency;
    // The classic fill is set for glass too, since reduced transparency turns glassBackground off
    // and leaves this fill to be drawn. glassBorder depends on the theme alone, so it stays on in
    // that case.
    chrome.fill = classicSurface(scheme);
    chrome.glassBorder = glass;
    chrome.border = dark ? PopupGradient{white(0.2), white(0.08)} : PopupGradient{black(0.16), black(0.06)};
    chrome.rimHighlight = {white(dark ? 0.32 : 0.65), white(0)};
    chrome.tightShadow = {black(dark ? 0.38 : 0.14), PopupMetrics::cardShadowContactRadius, 0,
                          PopupMetrics::cardShadowContactYOffset};
    chrome.wideShadow = {black(dark ? 0.32 : 0.16), PopupMetrics::cardShadowAmbientRadius, 0,
                         PopupMetrics::cardShadowAmbientYOffset};
    return chrome;
}

}  // namespace app
