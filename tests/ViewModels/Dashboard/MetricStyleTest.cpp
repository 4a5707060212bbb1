/*
 * Checks the colours and fonts of dashboard metrics. A row's colour is decided by its status
 * first, then by the colour given, then by the primary text colour. A headline's size category
 * picks its number font, spacing, subtitle and chip style, while the text scale multiplies the
 * number's point size. Whether the custom face is installed is passed in, so both outcomes are
 * tested on one machine.
 */
#include <gtest/gtest.h>

#include "Models/Settings/SettingsEnums.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/MetricStyle.h"

namespace pelmox {
namespace {

TEST(MetricStyleTest, AStatusOtherThanNeutralOverridesTheValueColour) {
    const Color given = ThemeColors::teal();
    struct Case {
        MetricStatus status;
        std::optional<Color> valueColor;
        Color expected;
    };
    // Bad, warn and good win over a given colour. Neutral lets the given colour through, and
    // without one the primary text colour is used.
    const Case cases[] = {
        {MetricStatus::bad, given, ThemeColors::red()},
        {MetricStatus::warn, given, ThemeColors::yellow()},
        {MetricStatus::good, std::nullopt, ThemeColors::green()},
        {MetricStatus::neutral, given, given},
        {MetricStatus::neutral, std::nullopt, MetricColors::primaryText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_EQ(MetricRowStyle::valueColor(c.status, c.valueColor), c.expected);
    }
    // Neutral must have no colour of its own: nullopt is what tells it apart from the statuses
    // that override.
    EXPECT_EQ(metricStatusColor(MetricStatus::neutral), std::nullopt);
}

TEST(MetricStyleTest, HeadlineNumbersScaleWithTheTextScaleAndFallBackWithoutTheCustomFace) {
    struct Case {
        MetricHeadlineSize size;
        TextScale scale;
        bool faceInstalled;
        MetricNumberFont expected;
    };
    // The text scale multiplies the point size but not the kerning. Display stays at -2.24, which
    // is 56 × -0.04, although the size grows to 67.2; remaining has 36 × -0.02 = -0.72 at a size
    // of 32.4.
    const Case cases[] = {
        // 56 × 1.2: the display number at the largest text scale.
        {MetricHeadlineSize::display, TextScale::xxl, true,
         {56 * 1.2, FontWeight::medium, FontDesign::monospaced, true, -2.24}},
        {MetricHeadlineSize::display, TextScale::xxl, false,
         {56 * 1.2, FontWeight::medium, FontDesign::monospaced, false, -2.24}},
        {MetricHeadlineSize::remaining, TextScale::xxs, false,
         {36 * 0.9, FontWeight::medium, FontDesign::monospaced, false, -0.72}},
        // Compact numbers never take the custom face.
        {MetricHeadlineSize::compact, TextScale::m, true, {24, FontWeight::semibold, FontDesign::rounded, false, 0}},
    };
    // A missing custom face changes only the customFace flag. Size, weight, design and kerning
    // stay the same, so the two display rows differ in that one value.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size));
        const MetricNumberFont font = MetricHeadlineStyle::numberFont(c.size, multiplier(c.scale), c.faceInstalled);
        // The point size is a product of floating-point factors, so it is compared within a
        // tolerance; the other values are compared exactly.
        EXPECT_NEAR(font.pointSize, c.expected.pointSize, 1e-9);
        EXPECT_EQ(font.weight, c.expected.weight);
        EXPECT_EQ(font.design, c.expected.design);
        EXPECT_EQ(font.customFace, c.expected.customFace);
        EXPECT_EQ(font.kerning, c.expected.kerning);
    }
}

// Compact has its own spacing and a plain subtitle, while the larger sizes checked here use wider
// spacing or a monospaced subtitle.
TEST(MetricStyleTest, HeadlinePartsFollowTheSize) {
    EXPECT_EQ(MetricHeadlineStyle::stackSpacing(MetricHeadlineSize::compact), 4);
    EXPECT_EQ(MetricHeadlineStyle::stackSpacing(MetricHeadlineSize::display), 8);
    EXPECT_EQ(MetricHeadlineStyle::subtitleFont(MetricHeadlineSize::compact), (FontSpec{12}));
    EXPECT_EQ(MetricHeadlineStyle::subtitleFont(MetricHeadlineSize::remaining),
              (FontSpec{13, FontWeight::regular, FontDesign::monospaced}));
    EXPECT_EQ(MetricHeadlineStyle::chipFont(MetricHeadlineSize::compact).tracking, 0.48);
    EXPECT_EQ(MetricHeadlineStyle::chipFont(MetricHeadlineSize::display).size, 11);
    // A chip without its own colour takes the electric-blue accent.
    EXPECT_EQ(MetricHeadlineStyle::chipColor(std::nullopt), DashboardColors::electricBlue());
    EXPECT_EQ(MetricHeadlineStyle::chipColor(ThemeColors::red()), ThemeColors::red());
}

}  // namespace
}  // namespace pelmox
