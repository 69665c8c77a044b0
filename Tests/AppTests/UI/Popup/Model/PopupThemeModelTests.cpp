/*
 * Pins how a theme name, a mode and the system's dark setting turn into a category, an effective
 * theme, a scheme, resting colours and card chrome. The functions under test are called on the
 * class itself, so no model is built and the order of calls does not matter. The resolved theme
 * links them: light, dark and glass, which the first table expects as results, are what the colour
 * and chrome tables take as input.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"

namespace {

using app::PopupColor;
using app::PopupColorScheme;
using app::PopupRGBA;
using app::PopupThemeModel;

TEST(PopupThemeModel, CategoryEffectiveThemeAndScheme) {
    struct Case {
        const char* theme;
        const char* mode;
        bool systemIsDark;
        PopupThemeModel::Category category;
        std::string effectiveTheme;
        PopupColorScheme scheme;
    };
    using C = PopupThemeModel::Category;
    // Theme and scheme are resolved separately, and an unknown mode shows it: sepia passes through
    // as the effective theme while the scheme follows the system, dark here. The glass theme
    // ignores the mode for its name but not for its scheme, so glass with light gives glass and a
    // light scheme. Matching is case-sensitive, so Glass counts as classic.
    const Case cases[] = {
        {"classic", "system", true, C::classic, "dark", PopupColorScheme::dark},
        {"classic", "system", false, C::classic, "light", PopupColorScheme::light},
        {"classic", "light", true, C::classic, "light", PopupColorScheme::light},
        {"classic", "dark", false, C::classic, "dark", PopupColorScheme::dark},
        {"classic", "sepia", true, C::classic, "sepia", PopupColorScheme::dark},
        {"classic", "", false, C::classic, "", PopupColorScheme::light},
        {"glass", "light", true, C::glass, "glass", PopupColorScheme::light},
        {"glass", "system", true, C::glass, "glass", PopupColorScheme::dark},
        {"Glass", "system", false, C::classic, "light", PopupColorScheme::light},
        {"", "dark", false, C::classic, "dark", PopupColorScheme::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.theme << " / " << c.mode << " / " << c.systemIsDark);
        EXPECT_EQ(PopupThemeModel::category(c.theme), c.category);
        EXPECT_EQ(PopupThemeModel::effectiveTheme(c.theme, c.mode, c.systemIsDark), c.effectiveTheme);
        EXPECT_EQ(PopupThemeModel::effectiveScheme(c.mode, c.systemIsDark), c.scheme);
    }
    EXPECT_EQ(app::toRaw(PopupThemeModel::Category::glass), "glass");
    // An explicit dark holds although the system flag is false.
    EXPECT_EQ(PopupThemeModel::classicToken("dark", false), "dark");
}

TEST(PopupThemeModel, RestingColours) {
    struct Case {
        const char* theme;
        PopupColor foreground;
        PopupColor secondary;
    };
    // Glass, unknown and empty names alike get a label kind instead of fixed numbers; the RGBA
    // part is left at its defaults.
    const PopupColor primaryLabel{PopupColor::Kind::primaryLabel, {}};
    const PopupColor secondaryLabel{PopupColor::Kind::secondaryLabel, {}};
    const Case cases[] = {
        {"light", {PopupColor::Kind::fixed, {0, 0, 0, 0.85}}, {PopupColor::Kind::fixed, {0, 0, 0, 0.55}}},
        {"dark", {PopupColor::Kind::fixed, {1, 1, 1, 0.9}}, {PopupColor::Kind::fixed, {1, 1, 1, 0.6}}},
        {"glass", primaryLabel, secondaryLabel},
        {"sepia", primaryLabel, secondaryLabel},
        {"", primaryLabel, secondaryLabel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        EXPECT_EQ(PopupThemeModel::restForeground(c.theme), c.foreground);
        EXPECT_EQ(PopupThemeModel::restSecondary(c.theme), c.secondary);
    }
}

TEST(PopupThemeModel, ChromeTable) {
    const PopupRGBA lightFill{0.94, 0.94, 0.96, 1};
    const PopupRGBA darkFill{0.15, 0.15, 0.165, 1};
    EXPECT_EQ(PopupThemeModel::classicSurface(PopupColorScheme::light), lightFill);
    EXPECT_EQ(PopupThemeModel::classicSurface(PopupColorScheme::dark), darkFill);

    struct Case {
        const char* name;
        const char* theme;
        PopupColorScheme scheme;
        bool reduceTransparency;
        bool glassBackground;
        bool glassBorder;
        PopupRGBA fill;
        app::PopupGradient border;
        app::PopupGradient rim;
        double tight;
        double wide;
    };
    // The border is black on light and white on dark; the rim is white in both and fades to zero
    // alpha.
    const app::PopupGradient lightBorder{{0, 0, 0, 0.16}, {0, 0, 0, 0.06}};
    const app::PopupGradient darkBorder{{1, 1, 1, 0.2}, {1, 1, 1, 0.08}};
    const app::PopupGradient lightRim{{1, 1, 1, 0.65}, {1, 1, 1, 0}};
    const app::PopupGradient darkRim{{1, 1, 1, 0.32}, {1, 1, 1, 0}};
    const Case cases[] = {
        {"classic light", "light", PopupColorScheme::light, false, false, false, lightFill, lightBorder, lightRim, 0.14,
         0.16},
        {"classic dark", "dark", PopupColorScheme::dark, false, false, false, darkFill, darkBorder, darkRim, 0.38, 0.32},
        {"glass light", "glass", PopupColorScheme::light, false, true, true, lightFill, lightBorder, lightRim, 0.14,
         0.16},
        // Reduced transparency: the opaque classic fill, the glass border, rim and shadows kept.
        {"glass dark, reduced transparency", "glass", PopupColorScheme::dark, true, false, true, darkFill, darkBorder,
         darkRim, 0.38, 0.32},
        {"classic under reduced transparency is unchanged", "light", PopupColorScheme::light, true, false, false,
         lightFill, lightBorder, lightRim, 0.14, 0.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The radius is handed through. Theme and reduced transparency decide on glass, while the
        // scheme decides fill, border, rim and shadow strength.
        const auto chrome = PopupThemeModel::cardChrome(14, c.theme, c.scheme, c.reduceTransparency);
        EXPECT_EQ(chrome.cornerRadius, 14);
        EXPECT_EQ(chrome.glassBackground, c.glassBackground);
        EXPECT_EQ(chrome.glassBorder, c.glassBorder);
        EXPECT_EQ(chrome.fill, c.fill);
        EXPECT_EQ(chrome.border, c.border);
        EXPECT_EQ(chrome.borderWidth, 1);
        EXPECT_EQ(chrome.rimHighlight, c.rim);
        EXPECT_EQ(chrome.rimInset, 0.5);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The scheme changes nothing but the shadow's alpha: 0.14 on light, 0.38 on
        // dark.
        EXPECT_EQ(chrome.tightShadow, (app::PopupShadow{{0, 0, 0, c.tight}, 1.5, 0, 1}));
        EXPECT_EQ(chrome.wideShadow, (app::PopupShadow{{0, 0, 0, c.wide}, 12, 0, 4}));
    }
}

}  // namespace
