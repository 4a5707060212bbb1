/*
 * Checks how a badge picks black or white text for its fill. A fill's luminance is a weighted sum
 * of its red, green and blue, and black is chosen when that sum is above 0.6. Display P3 colours
 * are converted to sRGB before the sum is taken, and a colour with two appearances gets its choice
 * made separately for light and dark.
 */
#include <gtest/gtest.h>

#include "ViewModels/Shared/BadgeStyle.h"

namespace pelmox {
namespace {

const RGBAColor black = RGBAColor::fromWhite(0);
const RGBAColor white = RGBAColor::fromWhite(1);

TEST(BadgeStyleTest, ForegroundFollowsTheFillsLuminance) {
    struct Case {
        const char* name;
        RGBAColor fill;
        double luminance;
        RGBAColor foreground;
    };
    // The pure colours give the weights: 0.2126 red, 0.7152 green and 0.0722 blue. They sum to 1,
    // so a grey's luminance equals its channel value, and exactly 0.6 still gets white.
    const Case cases[] = {
        {"white", {1, 1, 1, 1}, 1.0, black},
        {"black", {0, 0, 0, 1}, 0.0, white},
        {"green", {0, 1, 0, 1}, 0.7152, black},
        {"red", {1, 0, 0, 1}, 0.2126, white},
        {"blue", {0, 0, 1, 1}, 0.0722, white},
        {"grey 0.6 is not lighter than the threshold", {0.6, 0.6, 0.6, 1}, 0.6, white},
        {"grey 0.61", {0.61, 0.61, 0.61, 1}, 0.61, black},
        {"alpha is ignored", {1, 1, 1, 0}, 1.0, black},
        {"no linearisation", {0.7, 0.7, 0.7, 1}, 0.7, black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(badgeLuminance(c.fill), c.luminance, 1e-12);
        EXPECT_EQ(badgeForeground(c.fill), c.foreground);
    }
}

TEST(BadgeStyleTest, DisplayP3FillsAreJudgedInSRGB) {
    // Read as sRGB this orange would be just above the threshold (0.606); in sRGB it is 0.584.
    const RGBAColor orange = RGBAColor::fromDisplayP3(1, 0.55, 0);
    EXPECT_NEAR(orange.red, 1, 1e-6);
    EXPECT_NEAR(orange.green, 0.5192, 1e-3);
    EXPECT_EQ(orange.blue, 0) << "out of gamut, clipped";
    EXPECT_EQ(badgeForeground(orange), white);
    EXPECT_EQ(badgeForeground(RGBAColor{1, 0.55, 0, 1}), black);

    const RGBAColor p3White = RGBAColor::fromDisplayP3(1, 1, 1, 0.5);
    EXPECT_NEAR(p3White.red, 1, 1e-6);
    EXPECT_NEAR(p3White.green, 1, 1e-6);
    EXPECT_NEAR(p3White.blue, 1, 1e-6);
    EXPECT_EQ(p3White.alpha, 0.5);
    EXPECT_EQ(badgeForeground(RGBAColor::fromDisplayP3(0, 1, 0)), black);
}

TEST(BadgeStyleTest, TokenFillsChooseForEachAppearance) {
    // 0.95 is above the threshold and 0.2 below it, so one token must yield opposite foregrounds.
    const Color fill("fill", RGBAColor{0.95, 0.95, 0.95, 1}, RGBAColor{0.2, 0.2, 0.2, 1});
    const Color foreground = badgeForeground(fill);
    EXPECT_EQ(foreground.resolved(Appearance::light), black);
    EXPECT_EQ(foreground.resolved(Appearance::dark), white);
}

}  // namespace
}  // namespace pelmox
