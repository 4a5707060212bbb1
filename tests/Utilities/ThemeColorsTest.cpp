/*
 * Checks the named theme colours and the HSB conversion beneath them against values obtained in
 * another way. The table test describes each colour by its components per appearance; expected
 * turns those into RGBA, through referenceHSB when they are hue based, and expectColor compares
 * the result with what the colour resolves to. A second table holds channel values worked by hand,
 * so an error shared by the conversion and the reference would still show. The remaining tests
 * compare addresses to prove that colours are shared, and feed the conversion its edge cases:
 * primary hues, wrap-around, no saturation and no brightness.
 */
#include "Utilities/ThemeColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pelmox {
namespace {

enum class Kind { hsb, rgb, white };

// One expected colour in the form its definition uses. For a white, only `a` is read, so the zeros
// the table puts in `b` and `c` have no effect.
struct Components {
    Kind kind;
    double a, b, c;  // hue, saturation, brightness; red, green, blue; or white in `a`
};

// HSB to RGB by the "k = (n + 6h) mod 6" formulation, independent of the sector switch in the
// code under test: channel n is v - v·s·clamp(min(k, 4 - k), 0, 1).
RGBAColor referenceHSB(double hue, double saturation, double brightness) {
    // Worked for hue 0.35, saturation 0.7, brightness 0.8, where 6h is 2.1: red has k = 7.1 mod 6
    // = 1.1, clamped to 1, giving 0.8 - 0.56 = 0.24; green has k = 5.1, so 4 - k is negative,
    // clamps to 0 and leaves 0.8; blue has k = 3.1, so 0.9 counts and gives 0.8 - 0.504 = 0.296.
    const auto channel = [&](double n) {
        const double k = std::fmod(n + hue * 6, 6);
        return brightness - brightness * saturation * std::clamp(std::min(k, 4 - k), 0.0, 1.0);
    };
    return {channel(5), channel(3), channel(1), 1};
}

RGBAColor expected(const Components& c) {
    switch (c.kind) {
        case Kind::hsb: return referenceHSB(c.a, c.b, c.c);
        case Kind::rgb: return {c.a, c.b, c.c, 1};
        case Kind::white: return {c.a, c.a, c.a, 1};
    }
    // Reached only by a value outside the three enumerators, since each of them returns from the
    // switch.
    return {};
}

// The channels get a tolerance because two different formulas round differently in the last bits.
// Alpha takes no part in the HSB arithmetic, so it has to match exactly.
void expectColor(const RGBAColor& actual, const RGBAColor& wanted) {
    EXPECT_NEAR(actual.red, wanted.red, 1e-12);
    EXPECT_NEAR(actual.green, wanted.green, 1e-12);
    EXPECT_NEAR(actual.blue, wanted.blue, 1e-12);
    EXPECT_EQ(actual.alpha, wanted.alpha);
}

TEST(ThemeColorsTest, EveryNamedColourResolvesToItsVariantInBothAppearances) {
    const Kind H = Kind::hsb, R = Kind::rgb, W = Kind::white;
    struct Case {
        const char* name;
        const Color& color;
        Components dark;
        Components light;
    } cases[] = {
        {"green", ThemeColors::green(), {H, 0.35, 0.7, 0.8}, {H, 0.35, 0.85, 0.45}},
        {"red", ThemeColors::red(), {H, 0.0, 0.7, 0.85}, {H, 0.0, 0.8, 0.6}},
        {"blue", ThemeColors::blue(), {H, 0.53, 0.66, 0.9}, {H, 0.53, 0.85, 0.69}},
        {"orange", ThemeColors::orange(), {H, 0.08, 0.75, 0.85}, {H, 0.06, 0.9, 0.8}},
        {"yellow", ThemeColors::yellow(), {H, 0.13, 0.7, 0.85}, {H, 0.12, 0.85, 0.55}},
        {"teal", ThemeColors::teal(), {H, 0.5, 0.6, 0.8}, {H, 0.5, 0.8, 0.45}},
        {"purple", ThemeColors::purple(), {H, 0.77, 0.55, 0.8}, {H, 0.77, 0.7, 0.52}},
        {"forecast", ThemeColors::forecast(), {H, 0.77, 0.55, 0.9}, {H, 0.77, 0.7, 0.56}},
        {"beige", ThemeColors::beige(), {R, 0.922, 0.859, 0.698}, {R, 0.486, 0.435, 0.302}},
        {"gold", ThemeColors::gold(), {H, 0.115, 0.78, 0.92}, {H, 0.115, 0.85, 0.62}},
        {"silver", ThemeColors::silver(), {W, 0.92, 0, 0}, {W, 0.42, 0, 0}},
        {"rust", ThemeColors::rust(), {H, 0.045, 0.7, 0.78}, {H, 0.045, 0.85, 0.58}},
        {"pink", ThemeNSColors::pink(), {H, 0.93, 0.5, 0.85}, {H, 0.93, 0.7, 0.55}},
        {"windowBackground", DashboardColors::windowBackground(), {R, 0.031, 0.039, 0.055},
         {R, 0.957, 0.969, 0.98}},
        {"textPrimaryDark", DashboardColors::textPrimaryDark(), {R, 0.894, 0.91, 0.941},
         {R, 0.894, 0.91, 0.941}},
        {"textPrimaryLight", DashboardColors::textPrimaryLight(), {R, 0.086, 0.11, 0.165},
         {R, 0.086, 0.11, 0.165}},
        {"textSecondaryDark", DashboardColors::textSecondaryDark(), {R, 0.533, 0.573, 0.651},
         {R, 0.533, 0.573, 0.651}},
        {"textSecondaryLight", DashboardColors::textSecondaryLight(), {R, 0.29, 0.325, 0.416},
         {R, 0.29, 0.325, 0.416}},
        {"textTertiaryDark", DashboardColors::textTertiaryDark(), {R, 0.29, 0.322, 0.408},
         {R, 0.29, 0.322, 0.408}},
        {"textTertiaryLight", DashboardColors::textTertiaryLight(), {R, 0.522, 0.565, 0.659},
         {R, 0.522, 0.565, 0.659}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's name serves twice: as the trace shown with a failure and as the name the
        // colour itself must report.
        EXPECT_EQ(c.color.name(), c.name);
        expectColor(c.color.resolved(Appearance::dark), expected(c.dark));
        expectColor(c.color.resolved(Appearance::light), expected(c.light));
        // Components given exactly must come out exactly.
        if (c.dark.kind != Kind::hsb) {
            // RGB and white components go through no arithmetic in expected, so the tolerance of
            // expectColor would only hide a wrong digit here. HSB rows are left out because their
            // rounding may differ.
            EXPECT_EQ(c.color.dark(), expected(c.dark));
        }
        if (c.light.kind != Kind::hsb) {
            EXPECT_EQ(c.color.light(), expected(c.light));
        }
    }
}

TEST(ThemeColorsTest, HandWorkedHSBVariantsAcrossTheHueSectors) {
    struct Case {
        const char* name;
        RGBAColor actual;
        RGBAColor wanted;
    } cases[] = {
        {"red light, sector 0", ThemeColors::red().light(), {0.6, 0.12, 0.12, 1}},
        {"green dark, sector 2", ThemeColors::green().dark(), {0.24, 0.8, 0.296, 1}},
        {"teal dark, sector 3 edge", ThemeColors::teal().dark(), {0.32, 0.8, 0.8, 1}},
        {"blue dark, sector 3", ThemeColors::blue().dark(), {0.306, 0.79308, 0.9, 1}},
        {"purple dark, sector 4", ThemeColors::purple().dark(), {0.6328, 0.36, 0.8, 1}},
        {"pink light, sector 5", ThemeNSColors::pink().light(), {0.55, 0.165, 0.3267, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(c.actual, c.wanted);
    }
}

TEST(ThemeColorsTest, SharedAndFixedColoursAreTheSameValues) {
    // Comparing addresses rather than values proves that both names lead to one object, so a
    // changed definition cannot reach one and miss the other. Two equal copies would fail here.
    EXPECT_EQ(&ThemeNSColors::green(), &ThemeColors::green());
    EXPECT_EQ(&ThemeNSColors::red(), &ThemeColors::red());
    EXPECT_EQ(&ThemeNSColors::blue(), &ThemeColors::blue());
    EXPECT_EQ(&ThemeNSColors::orange(), &ThemeColors::orange());
    EXPECT_EQ(&ThemeNSColors::yellow(), &ThemeColors::yellow());
    EXPECT_EQ(&ThemeNSColors::beige(), &ThemeColors::beige());
    EXPECT_EQ(&DashboardColors::electricBlue(), &ThemeColors::blue());
    // Dynamic colours really differ between appearances.
    EXPECT_NE(ThemeColors::green().light(), ThemeColors::green().dark());
    EXPECT_NE(DashboardColors::windowBackground().light(), DashboardColors::windowBackground().dark());
}

TEST(ColorTest, FromHSBCoversPrimaryHuesWrapAndGrey) {
    struct Case {
        const char* name;
        RGBAColor actual;
        RGBAColor wanted;
    } cases[] = {
        {"red", RGBAColor::fromHSB(0, 1, 1), {1, 0, 0, 1}},
        {"yellow", RGBAColor::fromHSB(1.0 / 6, 1, 1), {1, 1, 0, 1}},
        {"green", RGBAColor::fromHSB(1.0 / 3, 1, 1), {0, 1, 0, 1}},
        {"cyan", RGBAColor::fromHSB(0.5, 1, 1), {0, 1, 1, 1}},
        {"blue", RGBAColor::fromHSB(2.0 / 3, 1, 1), {0, 0, 1, 1}},
        {"magenta", RGBAColor::fromHSB(5.0 / 6, 1, 1), {1, 0, 1, 1}},
        {"hue 1 wraps to red", RGBAColor::fromHSB(1.0, 1, 1), {1, 0, 0, 1}},
        {"dim orange", RGBAColor::fromHSB(1.0 / 12, 1, 0.5), {0.5, 0.25, 0, 1}},
        {"grey without saturation", RGBAColor::fromHSB(0.6, 0, 0.4), {0.4, 0.4, 0.4, 1}},
        {"black without brightness", RGBAColor::fromHSB(0.3, 1, 0), {0, 0, 0, 1}},
        {"alpha kept", RGBAColor::fromHSB(0, 1, 1, 0.25), {1, 0, 0, 0.25}},
        {"white 0.42", RGBAColor::fromWhite(0.42), {0.42, 0.42, 0.42, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(c.actual, c.wanted);
    }
}

}  // namespace
}  // namespace pelmox
