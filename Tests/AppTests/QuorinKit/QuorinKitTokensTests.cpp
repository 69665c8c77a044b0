/*
 * Pins the design values of the kit: palette, colours, corner radii, springs, rhythms and the
 * optical treatment of icons. Colours start as 24-bit numbers that KitColor turns into channels,
 * which the theme then blends or picks by scheme. Rhythms supply springs, and the motion helpers
 * either pass a spring on or drop it when motion is to be reduced. That last setting is shared by
 * the process, so the test that turns it on also turns it off.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QuorinAction/QuorinKit/IconOpticalCategory.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/QuorinKit/QuorinPalette.hpp"
#include "QuorinAction/QuorinKit/QuorinRadius.hpp"
#include "QuorinAction/QuorinKit/QuorinRhythm.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"

namespace {

using namespace app;

TEST(QuorinKitTokens, PaletteNamesAreExactAndCaseSensitive) {
    EXPECT_EQ(QuorinPalette::porNome().size(), 14u);
    // Zero is a real colour here, so an unknown name has to give an empty optional and not 0.
    EXPECT_EQ(QuorinPalette::named("painel"), 0x000000u);
    EXPECT_EQ(QuorinPalette::named("azul"), 0x3499FFu);
    EXPECT_EQ(QuorinPalette::named("marcadorPainel"), 0x2F2F2Fu);
    EXPECT_EQ(QuorinPalette::named("Painel"), std::nullopt);
    EXPECT_EQ(QuorinPalette::named("azulclaro"), std::nullopt);
    EXPECT_EQ(QuorinPalette::named(""), std::nullopt);
}

TEST(QuorinKitTokens, HexIgnoresBitsAboveTwentyFour) {
    // The top byte is dropped and not read as alpha: 0xFF3499FF and 0x3499FF give equal colours.
    EXPECT_EQ(KitColor::fromHex(0xFF3499FF), KitColor::fromHex(0x3499FF));
    const auto accent = KitColor::fromHex(0x3499FF);
    EXPECT_DOUBLE_EQ(accent.red, 0x34 / 255.0);
    EXPECT_DOUBLE_EQ(accent.green, 0x99 / 255.0);
    EXPECT_DOUBLE_EQ(accent.blue, 1.0);
    EXPECT_EQ(QuorinTheme::accent, accent);
}

TEST(QuorinKitTokens, WhiteToAccentClampsAndBlends) {
    struct Case {
        double t;
        double red, green, blue;
    };
    // The position is clamped to 0 to 1, then each channel is blended linearly. At 0.5 red is (1 +
    // 52/255) / 2 = 0.60196 and green is (1 + 153/255) / 2 = 0.8; the tolerance below allows for
    // the rounded 0.6020.
    const Case cases[] = {{-1, 1, 1, 1}, {0, 1, 1, 1}, {5, 0x34 / 255.0, 0x99 / 255.0, 1}, {0.5, 0.6020, 0.8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto colour = QuorinTheme::whiteToAccent(c.t);
        EXPECT_NEAR(colour.red, c.red, 5e-5);
        EXPECT_NEAR(colour.green, c.green, 5e-5);
        EXPECT_NEAR(colour.blue, c.blue, 5e-5);
        EXPECT_EQ(colour.alpha, 1);
    }
}

TEST(QuorinKitTokens, SnappedKeepsTheSmallerRadiusOnATie) {
    // The results are the steps 6, 10, 16 and 24. 8, 13 and 20 lie exactly midway between two of
    // them and go down; values outside the range go to the nearest end, so -4 gives 6 and 100
    // gives 24.
    const std::pair<double, double> cases[] = {{8, 6},  {13, 10}, {20, 16}, {12, 10},
                                               {0, 6},  {-4, 6},  {100, 24}, {17, 16}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(QuorinRadius::snapped(value), expected);
    }
}

TEST(QuorinKitTokens, LivelyFollowsTheScheme) {
    EXPECT_EQ(QuorinTheme::lively.resolve(ColorScheme::dark), KitColor::fromHex(0x30D158));
    EXPECT_EQ(QuorinTheme::lively.resolve(ColorScheme::light), KitColor::fromHex(0x1E9E4F));
}

TEST(QuorinKitTokens, SpringsShareOneEasing) {
    const Spring spring{0.5, 0.7};
    // The first number of a spring is its response in seconds and the second its damping fraction.
    // For 0.5 and 0.7 the stiffness is about 157.9 and the damping about 17.6.
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * M_PI / 0.5, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * M_PI * 0.7 / 0.5, 1e-9);
    EXPECT_EQ(spring.progress(0), 0);
    EXPECT_GT(spring.progress(0.3), 1.0) << "an underdamped spring overshoots";
    EXPECT_NEAR(spring.progress(spring.settlingTime()), 1.0, 1e-3);
    // Critically damped springs (every exit) never pass their end.
    const Spring exit = QuorinRhythms::exit(QuorinRhythm::elastic);
    EXPECT_EQ(exit.dampingFraction, 1.0);
    // Samples two seconds in steps of a hundredth; the tiny margin is only for floating-point
    // rounding.
    for (double t = 0; t < 2; t += 0.01) EXPECT_LE(exit.progress(t), 1.0 + 1e-12) << t;
}

TEST(QuorinKitTokens, ReduceMotionDropsEverySpring) {
    for (const auto& spring : {QuorinMotion::notchOpen, QuorinMotion::notchClose, QuorinMotion::peekIn,
                               QuorinMotion::peekOut, QuorinMotion::morph, QuorinMotion::step}) {
        // An empty optional stands for no animation at all, not for a shorter one.
        EXPECT_EQ(QuorinMotion::resolve(spring, true), std::nullopt);
        EXPECT_EQ(QuorinMotion::resolve(spring, false), spring);
    }
    QuorinMotion::setReduceMotion(true);
    EXPECT_EQ(QuorinMotion::respectingReduceMotion(QuorinMotion::morph), std::nullopt);
    // Must be reset, because the setting outlives this test and would drop the springs in later
    // ones.
    QuorinMotion::setReduceMotion(false);
    EXPECT_EQ(QuorinMotion::respectingReduceMotion(QuorinMotion::morph), QuorinMotion::morph);
}

TEST(QuorinKitTokens, RhythmsEnterWithTheirDampingAndExitCritically) {
    // A rhythm keeps its own damping on the way in, 0.7 for elastic, while the exits tested here
    // have 1.0 and so do not bounce.
    EXPECT_EQ(QuorinRhythms::enter(QuorinRhythm::elastic), (Spring{0.45, 0.7}));
    EXPECT_EQ(QuorinRhythms::enter(QuorinRhythm::serene), (Spring{0.45, 1.0}));
    EXPECT_EQ(QuorinRhythms::exit(QuorinRhythm::decisive), (Spring{0.28, 1.0}));
    EXPECT_EQ(QuorinRhythms::current(), QuorinRhythm::crisp);
    EXPECT_EQ(QuorinRhythms::enter(QuorinRhythms::current()), (Spring{0.3, 1.0}));
    EXPECT_EQ(core::fromRaw<QuorinRhythm>("crisp"), QuorinRhythm::crisp);
    EXPECT_EQ(core::fromRaw<QuorinRhythm>("Crisp"), std::nullopt);
}

TEST(QuorinKitTokens, OpticalCategories) {
    using C = IconOpticalCategory;
    // An exact table entry comes before any fragment of the name. A ".fill" ending turns
    // star.circle from thin to solid, and a name that nothing matches, the empty one included, is
    // standard.
    const std::pair<const char*, C> cases[] = {
        {"calendar.badge.plus", C::standard},  // the table wins over the "calendar" fragment
        {"doc.on.doc", C::wideAspect},
        {"gearshape.fill", C::solidOrFilled},
        {"sparkles", C::thinLine},
        {"Sparkles", C::thinLine},  // lower-cased first
        {"star.circle", C::thinLine},
        {"star.circle.fill", C::solidOrFilled},
        {"trash", C::standard},
        {"tablecells.badge", C::wideAspect},
        {"textformat.size", C::thinLine},
        {"", C::standard},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IconOpticalCategories::classify(name), expected);
    }
    // Heavy shapes are drawn smaller and thin ones larger so that they look alike in size: 20
    // becomes 17.6 for solid, 22 for thin and 18.4 for wide.
    EXPECT_EQ(IconOpticalCategories::opticalMultiplier(C::solidOrFilled), 0.88);
    EXPECT_EQ(IconOpticalCategories::opticalMultiplier(C::thinLine), 1.1);
    EXPECT_EQ(IconOpticalCategories::opticalMultiplier(C::wideAspect), 0.92);
    EXPECT_EQ(IconOpticalCategories::symbolWeight(C::solidOrFilled), FontWeight::regular);
    EXPECT_EQ(IconOpticalCategories::symbolWeight(C::standard), FontWeight::medium);
}

}  // namespace
