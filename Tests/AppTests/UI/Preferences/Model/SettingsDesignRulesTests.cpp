// The Settings window's look rules: tints, tile corners and colours, tile texts, picker labels
// and the kit's settings metrics.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QuorinAction/QuorinKit/QuorinPickerOption.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"

namespace {

using namespace app;

// Accent first, window background second. The two differ from each other and from the fixed
// colours below, so a test can tell which one a colour resolved to.
constexpr SystemColors kRulesSystemColors{KitColor{0.1, 0.2, 0.3, 1}, KitColor{0.9, 0.9, 0.9, 1}};

KitColor rulesDark(const SettingsColor& color) {
    return resolve(color, ColorScheme::dark, kRulesSystemColors);
}
KitColor rulesLight(const SettingsColor& color) {
    return resolve(color, ColorScheme::light, kRulesSystemColors);
}

// Each byte is folded as h = (h * 31 + byte) % 360, then r = h % 280. Values of r below 190 are
// the hue itself, and the rest move up by 80, which leaves out 190 to 269. For "abc", r = 234
// lands on 314.
TEST(SettingsTint, HueFoldsTheUtf8BytesAndSkipsTheBlueBand) {
    EXPECT_EQ(SettingsTint::hue(""), 0);
    EXPECT_EQ(SettingsTint::hue("abc"), 314);  // h runs 97, 225, 234; r = 234 → 314
    EXPECT_EQ(SettingsTint::hue("a"), 97);
    // A non-ASCII identifier is folded by its bytes taken unsigned: "é" is 0xC3 0xA9.
    EXPECT_EQ(SettingsTint::hue("\xC3\xA9"), static_cast<int>(((0xC3 * 31 + 0xA9) % 360) % 280));
    // The accepted ranges are the two halves of the mapping: r from 0 to 189 stays, and r from 190
    // to 279 becomes 270 to 359.
    for (int index = 0; index < 2000; ++index) {
        const int hue = SettingsTint::hue("com.example.package" + std::to_string(index));
        EXPECT_TRUE((hue >= 0 && hue < 190) || (hue >= 270 && hue < 360)) << hue;
    }
}

TEST(SettingsTint, ExtensionTintIsTheHueAtFixedSaturationAndBrightness) {
    // The tint depends on the identifier alone, so a package keeps its colour from one call to the
    // next.
    EXPECT_EQ(SettingsTint::extensionTint("com.example.tools"),
              SettingsTint::extensionTint("com.example.tools"));
    // Hue 0: pure red at brightness 0.88 and saturation 0.74.
    const KitColor red = rulesLight(SettingsTint::extensionTint(""));
    EXPECT_DOUBLE_EQ(red.red, 0.88);
    // At hue 0 the two lower channels are brightness * (1 - saturation) = 0.88 * 0.26 = 0.2288.
    // The tolerance absorbs the rounding of that product.
    EXPECT_NEAR(red.green, 0.88 * 0.26, 1e-12);
    EXPECT_NEAR(red.blue, 0.88 * 0.26, 1e-12);
    EXPECT_EQ(red.alpha, 1);
    // Hue 314 (abc) is a magenta: red and blue high, green the lowest.
    const KitColor abc = rulesLight(SettingsTint::extensionTint("abc"));
    EXPECT_DOUBLE_EQ(abc.red, 0.88);
    // Hue 314 lies 14 degrees past 300, so blue has dropped from 0.88 to about 0.728 while green
    // stays at the floor of 0.2288.
    EXPECT_LT(abc.green, abc.blue);
    // An extension tint is the same in both schemes, unlike the neutral one below.
    EXPECT_EQ(rulesDark(SettingsTint::extensionTint("abc")), abc);
}

TEST(SettingsTint, NeutralAndTheAccentFollowTheSchemeAndTheDesktop) {
    EXPECT_EQ(rulesDark(SettingsTint::neutral), (KitColor{0.22, 0.22, 0.25, 1}));
    EXPECT_EQ(rulesLight(SettingsTint::neutral), (KitColor{0.55, 0.55, 0.58, 1}));
    EXPECT_EQ(rulesLight(SettingsTint::velloq), kRulesSystemColors.accent);
    // Only the accent is swapped, which shows that the tint is looked up in the colours passed to
    // resolve and not fixed beforehand.
    const SystemColors other{KitColor{1, 0, 0, 1}, kRulesSystemColors.windowBackground};
    EXPECT_EQ(resolve(SettingsTint::velloq, ColorScheme::dark, other), other.accent);
    EXPECT_EQ(rulesLight(SettingsDesignRules::Palette::detailCardBackground),
              kRulesSystemColors.windowBackground);
}

TEST(SettingsDesignRules, TileRadiusIsTheNearestOfThreeAndTheSmallerOnATie) {
    struct Case {
        double size;
        double radius;
    };
    // The size times 0.225 is matched to the nearest of 6, 10 and 16, whose midpoints are 8 and
    // 13. Size 36 gives 8.1 and so 10, while 8 / 0.225 sits exactly on the midpoint and takes 6.
    // Sizes 0 and 200 end at the smallest and largest radius.
    const Case cases[] = {{20, 6},  {36, 10},       {44, 10},         {50, 10}, {64, 16},
                          {72, 16}, {8 / 0.225, 6}, {13 / 0.225, 10}, {0, 6},   {200, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(SettingsDesignRules::iconTileRadiusFor(c.size), c.radius);
    }
}

TEST(SettingsDesignRules, TileColourIsTheFirstKeywordGroupTheNameContains) {
    struct Case {
        const char* symbol;
        SettingsColor color;
    };
    // Keywords match as substrings and without regard to case, as "GEAR" shows, so the order of
    // the groups decides when a name fits several. "arrow.down.circle.download" also contains
    // "arrow" and "circle" but takes the earlier download colour. Moving a group can therefore
    // recolour names that belong to another. A name without a keyword, the empty one included,
    // gets the accent tint.
    const Case cases[] = {
        {"paintbrush.fill", SettingsTint::appearance},
        {"gearshape.fill", SettingsTint::general},
        {"GEAR", SettingsTint::general},
        {"folder.badge.gearshape", SettingsTint::general},  // group 2 before group 13
        {"slider.horizontal.3", SettingsTint::appearance},
        {"square.stack.3d.up", SettingsTint::customize},
        {"command", fixedColor(0.98, 0.52, 0.12)},
        {"checklist", SettingsTint::appRules},
        {"bag.fill", SettingsTint::store},
        {"info.circle", SettingsTint::about},  // before group 32's "circle"
        {"lock.circle", fixedColor(0.20, 0.78, 0.42)},
        {"checkmark.shield", fixedColor(0.20, 0.78, 0.42)},
        {"sparkles", fixedColor(0.48, 0.36, 0.96)},
        {"cursorarrow", fixedColor(0.12, 0.56, 0.98)},
        {"hand.tap", fixedColor(0.98, 0.46, 0.09)},
        {"folder", fixedColor(0.05, 0.72, 0.85)},
        {"dock.rectangle", fixedColor(0.30, 0.65, 0.98)},  // before group 30's "doc"
        {"arrow.down.circle.download", fixedColor(0.10, 0.74, 0.66)},
        {"bell", fixedColor(0.96, 0.62, 0.05)},
        {"globe", fixedColor(0.12, 0.56, 0.98)},
        {"quote.bubble", fixedColor(0.20, 0.78, 0.42)},
        {"terminal", fixedColor(0.48, 0.36, 0.96)},
        {"book", fixedColor(0.98, 0.45, 0.09)},
        {"delete.left", fixedColor(0.92, 0.26, 0.21)},
        {"shippingbox", fixedColor(0.70, 0.45, 0.20)},
        {"exclamationmark.triangle", fixedColor(0.98, 0.46, 0.09)},
        {"calendar", fixedColor(0.15, 0.78, 0.40)},
        {"textformat", fixedColor(0.10, 0.74, 0.66)},
        {"rectangle.split.2x1", fixedColor(0.35, 0.34, 0.84)},
        {"app.dashed", fixedColor(0.65, 0.35, 0.95)},
        {"magnifyingglass", fixedColor(0.05, 0.52, 0.98)},
        {"arrow.turn.down.left", fixedColor(0.20, 0.78, 0.42)},  // before group 31's "arrow"
        {"doc.on.clipboard", fixedColor(0.54, 0.54, 0.58)},
        {"arrow.up", fixedColor(0.55, 0.45, 0.85)},
        {"moon", fixedColor(0.45, 0.45, 0.50)},
        {"", SettingsTint::velloq},
        {"star", SettingsTint::velloq},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(SettingsDesignRules::iconTileColor(c.symbol), c.color);
    }
}

TEST(SettingsDesignRules, PageTileColourComesFromThePageId) {
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("general"), SettingsTint::general);
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("appearance"), SettingsTint::appearance);
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("customize"), SettingsTint::customize);
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("shortcuts"), SettingsTint::shortcuts);
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("appRules"), SettingsTint::appRules);
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("about"), SettingsTint::about);
    // The "extension:" prefix is dropped before the hue is folded, so the tile matches the tint
    // computed from the bare package id.
    EXPECT_EQ(SettingsDesignRules::iconTileColorForPage("extension:com.example.tools"),
              SettingsTint::extensionTint("com.example.tools"));
    // Ids without a colour of their own fall back to the accent tint, including prefixed ones such
    // as "builtin:copy" and the empty id.
    for (const char* page :
         {"ai", "customActions", "builtin:copy", "action:x", "newGroup", "aiNewPreset", ""}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(SettingsDesignRules::iconTileColorForPage(page), SettingsTint::velloq);
    }
}

TEST(SettingsDesignRules, TileTextIsTheFirstTwoCharactersAfterSpacesAndTabs) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Characters here are grapheme clusters, not bytes or code points. The flag is two code points
    // and the family three, joined by U+200D, so two characters take 19 bytes and the "Z" is the
    // third, which is cut. Likewise "e" with its combining accent counts as one and leaves room
    // for the "t".
    const Case cases[] = {{"Translate", "Tr"},
                          {"  \tAB C", "AB"},
                          {"x", "x"},
                          {"   ", ""},
                          {"", ""},
                          // A flag and a family are one character each.
                          {"\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9Z",
                           "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
                          {"e\xCC\x81tude", "e\xCC\x81t"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SettingsDesignRules::tileText(c.text), c.shown);
    }
}

// These colours carry their own dark and light values, so they resolve from the scheme alone,
// without the system colours that SettingsColor needs.
TEST(QuorinSettingsMetrics, ColoursHaveTheirDarkAndLightValues) {
    EXPECT_EQ(QuorinSettingsMetrics::rowColor.resolve(ColorScheme::dark), (KitColor{1, 1, 1, 0.08}));
    EXPECT_EQ(QuorinSettingsMetrics::rowColor.resolve(ColorScheme::light), (KitColor{1, 1, 1, 0.75}));
    EXPECT_EQ(QuorinSettingsMetrics::textPrimary.resolve(ColorScheme::dark), KitColor::fromHex(0xEEEEEE));
    EXPECT_EQ(QuorinSettingsMetrics::textPrimary.resolve(ColorScheme::light), (KitColor{0, 0, 0, 0.85}));
    EXPECT_EQ(QuorinSettingsMetrics::pickerPillFill.resolve(ColorScheme::light), (KitColor{0, 0, 0, 0.10}));
    // The palette entries must stay equal to the kit's metrics, so a change to one has to reach
    // the other.
    EXPECT_EQ(rulesDark(SettingsDesignRules::Palette::navPillBackground),
              QuorinSettingsMetrics::neutralButtonFill.dark);
    EXPECT_EQ(rulesLight(SettingsDesignRules::Palette::rowDivider), QuorinSettingsMetrics::rowBorder.light);
}

TEST(QuorinPicker, LabelIsTheFirstMatchingTitleOrEmpty) {
    // The value "dark" appears twice to show that the earlier title wins; an unknown value or an
    // empty list yields an empty string.
    const std::vector<QuorinPickerOption> options = {{"light", "Light"}, {"dark", "Dark"}, {"dark", "Again"}};
    EXPECT_EQ(QuorinPickerOptions::label("dark", options), "Dark");
    EXPECT_EQ(QuorinPickerOptions::label("system", options), "");
    EXPECT_EQ(QuorinPickerOptions::label("light", {}), "");
}

}  // namespace
