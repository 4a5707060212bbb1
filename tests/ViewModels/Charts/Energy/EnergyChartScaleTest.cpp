/*
 * Checks how the energy chart's vertical axis picks its step, ticks, top and labels, and which
 * colours its series get. The functions build on each other: the largest value decides the top,
 * the step spaces the ticks up to it, and the label format has to suit the steps. The tables put
 * values on and just past each boundary, along with values that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"
#include "ViewModels/Charts/Energy/EnergyChartScale.h"

namespace pelmox {
namespace {

TEST(EnergyChartScaleTest, StepLadder) {
    // Upper bounds belong to the smaller step: 12 still gives 2, and 12.1 gives 5.
    const struct {
        double m;
        double step;
    } cases[] = {
        {0, 0.01},    {0.05, 0.01}, {0.051, 0.02}, {0.1, 0.02},  {0.25, 0.05}, {0.3, 0.1},
        {0.5, 0.1},   {1, 0.2},     {1.5, 0.5},    {2, 0.5},     {4.9, 1},     {5, 1},
        {12, 2},      {12.1, 5},    {25, 5},       {50, 10},     {100, 20},    {100.5, 50},
        {1e6, 50},
    };
    for (const auto& row : cases) EXPECT_EQ(EnergyChartScale::yAxisStep(row.m), row.step) << row.m;
}

TEST(EnergyChartScaleTest, TicksFromZeroToTheTopAboveTheLargestValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The top leaves a tenth of headroom and then rounds up to a whole step. For 100 that is 110,
    // whose step is 50, so the top is 150, although 100 itself would take step 20.
    const struct {
        double maxValue;
        std::vector<double> ticks;
        double top;
    } cases[] = {
        {0.01, {0, 0.01, 0.02}, 0.02},
        {3, {0, 1, 2, 3, 4}, 4},
        {10, {0, 2, 4, 6, 8, 10, 12}, 12},
        {100, {0, 50, 100, 150}, 150},
        // Not finite, or far beyond any consumer: one tick, and a top that keeps the mapping finite.
        {nan, {0}, 1},
        {inf, {0}, 1},
        {1e300, {0}, 1e300 * 1.1 / 50 * 50},
    };
    for (const auto& row : cases) {
        const auto ticks = EnergyChartScale::yTicks(row.maxValue);
        ASSERT_EQ(ticks.size(), row.ticks.size()) << row.maxValue;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], row.ticks[i], 1e-12) << row.maxValue << " tick " << i;
        }
        if (std::isfinite(row.top)) {
            // The tolerance scales with the top, since a fixed one would be meaningless near
            // 1e300.
            EXPECT_NEAR(EnergyChartScale::yAxisMax(row.maxValue), row.top, row.top * 1e-12)
                << row.maxValue;
        }
    }
}

TEST(EnergyChartScaleTest, LabelFormats) {
    // Positive labels drop needless zeros, while negative values keep two decimals, even a whole
    // -2.
    const struct {
        double watts;
        const char* label;
    } cases[] = {
        {0, "0W"},      {0.05, "0.05W"}, {0.01, "0.01W"}, {0.1, "0.1W"},  {0.5, "0.5W"},
        {2.5, "2.5W"},  {2, "2W"},       {150, "150W"},   {12.26, "12.3W"}, {-0.3, "-0.30W"},
        {-2, "-2.00W"},
    };
    for (const auto& row : cases) EXPECT_EQ(EnergyChartScale::formatYLabel(row.watts), row.label) << row.watts;
}

TEST(EnergyChartPaletteTest, SixThemeColoursInOrderAndWrapping) {
    const std::vector<Color> expected{ThemeColors::green(), ThemeColors::blue(),
                                      ThemeColors::yellow(), ThemeColors::purple(),
                                      ThemeColors::orange(), ThemeColors::teal()};
    EXPECT_EQ(EnergyChartPalette::colors(), expected);
    // The index wraps modulo six: 6 is the first colour again and 9 is the fourth.
    EXPECT_EQ(EnergyChartPalette::color(6), ThemeColors::green());
    EXPECT_EQ(EnergyChartPalette::color(9), ThemeColors::purple());
}

}  // namespace
}  // namespace pelmox
