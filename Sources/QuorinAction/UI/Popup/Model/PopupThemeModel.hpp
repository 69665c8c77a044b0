#pragma once

#include <string>
#include <string_view>

namespace app {

/// A colour as plain values: sRGB components and opacity, 0-1.
struct PopupRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const PopupRGBA&) const = default;
};

/// A colour that is either fixed or the desktop palette's adaptive label colour.
struct PopupColor {
    enum class Kind { fixed, primaryLabel, secondaryLabel };
    Kind kind = Kind::fixed;
    PopupRGBA rgba;  // fixed only
    bool operator==(const PopupColor&) const = default;
};

enum class PopupColorScheme { light, dark };

/// A vertical gradient from the top centre to the bottom centre.
struct PopupGradient {
    PopupRGBA top;
    PopupRGBA bottom;
    bool operator==(const PopupGradient&) const = default;
};

struct PopupShadow {
    PopupRGBA color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;  // downward
    bool operator==(const PopupShadow&) const = default;
};

/// What the card chrome around every popup surface draws, outermost last.
struct PopupCardChrome {
    double cornerRadius = 0;
    bool glassBackground = false;  // the layered glass background instead of `fill`
    PopupRGBA fill;                // the classic surface (also glass's fill under reduced transparency)
    bool glassBorder = false;      // the layered glass border instead of `border`
    PopupGradient border;          // 1 pixel, on the outline
    double borderWidth = 1;
    PopupGradient rimHighlight;    // 1 pixel, on the outline inset by `rimInset`
    double rimInset = 0.5;
    PopupShadow tightShadow;
    PopupShadow wideShadow;
    bool operator==(const PopupCardChrome&) const = default;
};

/// The popup's look from the two stored settings, "popupTheme" ("classic" or "glass") and
/// "popupThemeColor" ("system", "light", "dark"), passed in with the desktop's state. Pure.
struct PopupThemeModel {
    PopupThemeModel() = delete;

    enum class Category { classic, glass };

    /// `glass` for exactly "glass", else `classic`.
    static Category category(std::string_view storedTheme);
    /// "light" and "dark" pin the scheme; anything else follows the system.
    static PopupColorScheme effectiveScheme(std::string_view appearance, bool systemIsDark);
    /// The colour mode unchanged, except "system", which becomes "dark" or "light".
    static std::string classicToken(std::string_view appearance, bool systemIsDark);
    /// "glass" for the glass category, else `classicToken`: what every surface passes to its
    /// chrome and colour functions.
    static std::string effectiveTheme(std::string_view storedTheme, std::string_view appearance, bool systemIsDark);

    /// Resting text colours: fixed for "light" and "dark", the adaptive label colours otherwise.
    static PopupColor restForeground(std::string_view effectiveTheme);
    static PopupColor restSecondary(std::string_view effectiveTheme);
    /// The opaque classic surface colour of a scheme.
    static PopupRGBA classicSurface(PopupColorScheme scheme);
    /// The card chrome for a theme and scheme; `reduceTransparency` is the system's setting.
    static PopupCardChrome cardChrome(double cornerRadius, std::string_view effectiveTheme, PopupColorScheme scheme,
                                      bool reduceTransparency);
};

std::string_view toRaw(PopupThemeModel::Category category);

}  // namespace app
