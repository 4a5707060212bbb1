/*
 * Checks the label and colour that a charger's wattage is classified into, using one table with
 * values on the tier bounds, just below some of them and far outside the range.
 */
#include "Utilities/ChargerTier.h"

#include <gtest/gtest.h>

#include <limits>

#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr double kTierNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ChargerTierTest, EachTierStartsAtItsLowerBound) {
    // A bound belongs to the tier it opens: 4.999 is still Trickle and 5 is Weak. Colours change
    // less often than labels, turning orange at 5 and blue at 30. Negative watts and NaN count as
    // not charging, while infinity falls in the open-ended top tier.
    struct Case {
        double watts;
        const char* label;
        const Color& color;
    } cases[] = {
        {-20, "Not charging", ThemeColors::beige()},
        {0, "Not charging", ThemeColors::beige()},
        {0.4999, "Not charging", ThemeColors::beige()},
        {0.5, "Trickle", ThemeColors::beige()},
        {4.999, "Trickle", ThemeColors::beige()},
        {5, "Weak", ThemeColors::orange()},
        {15, "Slow", ThemeColors::orange()},
        {29.99, "Slow", ThemeColors::orange()},
        {30, "Standard", ThemeColors::blue()},
        {60, "Fast", ThemeColors::blue()},
        {96, "Full-rate", ThemeColors::blue()},
        {139.99, "Full-rate", ThemeColors::blue()},
        {140, "Max", ThemeColors::blue()},
        {240, "Max", ThemeColors::blue()},
        {std::numeric_limits<double>::infinity(), "Max", ThemeColors::blue()},
        {kTierNaN, "Not charging", ThemeColors::beige()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        const ChargerTier tier = ChargerTier::classify(c.watts);
        EXPECT_EQ(tier.label, c.label);
        EXPECT_EQ(tier.color, c.color);
    }
}

}  // namespace
}  // namespace pelmox
