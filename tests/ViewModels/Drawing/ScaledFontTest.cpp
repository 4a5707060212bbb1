/*
 * Checks how a font's point size is derived: the base size times the multiplier of the system's
 * type size times the user's own scale. The multiplier table is tested first, then the product,
 * then a whole font spec passed through the same scaling.
 */
#include <gtest/gtest.h>

#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {
namespace {

using enum DynamicTypeSize;

TEST(ScaledFontTest, EachTypeSizeHasItsMultiplier) {
    const std::pair<DynamicTypeSize, double> table[] = {
        {xSmall, 0.88},         {small, 0.94},          {medium, 0.97},
        {large, 1.0},           {xLarge, 1.08},         {xxLarge, 1.16},
        {xxxLarge, 1.24},       {accessibility1, 1.36}, {accessibility2, 1.5},
        {accessibility3, 1.68}, {accessibility4, 1.86}, {accessibility5, 2.1},
    };
    for (const auto& [size, multiplier] : table) {
        EXPECT_EQ(osMultiplier(size), multiplier) << static_cast<int>(size);
    }
    // A value cast from outside the enum falls back to 1.0, so text keeps its base size.
    EXPECT_EQ(osMultiplier(static_cast<DynamicTypeSize>(99)), 1.0) << "outside the table";
}

TEST(ScaledFontTest, SizeIsBaseTimesTypeSizeTimesUserScale) {
    struct Case {
        double size;
        DynamicTypeSize typeSize;
        double user;
        double points;
    };
    // 10 at accessibility5 is 10 × 2.1 = 21. In the last row the type size is not in the table and
    // counts as 1.0, which leaves only the user's 1.1.
    const Case cases[] = {
        {13, large, 1.0, 13},
        {10, accessibility5, 1.0, 21},
        {16, xSmall, 1.25, 0.88 * 1.25 * 16},
        {12, xxxLarge, 1.2, 1.24 * 1.2 * 12},
        {12, static_cast<DynamicTypeSize>(-1), 1.1, 1.1 * 12},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(scaledPointSize(c.size, c.typeSize, c.user), c.points)
            << c.size << " at " << static_cast<int>(c.typeSize) << " x " << c.user;
    }
    EXPECT_NEAR(scaledPointSize(16, xSmall, 1.25), 17.6, 1e-12);

    const FontSpec spec{12, FontWeight::semibold, FontDesign::serif, true};
    // 12 × 1.5 = 18; weight, design and the last flag come through unchanged.
    const FontSpec big = scaled(spec, accessibility2, 1.0);
    EXPECT_EQ(big, (FontSpec{18, FontWeight::semibold, FontDesign::serif, true}))
        << "only the size changes";
}

}  // namespace
}  // namespace pelmox
