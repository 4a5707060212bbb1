/*
 * Checks the colours of the battery, adapter and system nodes. Each phase in the table goes
 * through the same calls, with battery power at, below and beyond the discharge limit and with the
 * adapter both connected and not.
 */
#include "Utilities/PowerNodePalette.h"

#include <gtest/gtest.h>

#include <limits>

#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr double kPaletteNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PowerNodePaletteTest, NodeColoursFollowThePhase) {
    const Color& orange = ThemeColors::orange();
    const Color& blue = ThemeColors::blue();
    const Color& beige = ThemeColors::beige();
    const Color& yellow = ThemeColors::yellow();
    const Color& secondary = SystemColors::secondary();
    struct Case {
        PowerPhase phase;
        const Color& battery;  // at 0 W
        const Color& adapter;  // connected
    } cases[] = {
        {PowerPhase::draining, orange, blue},
        {PowerPhase::supplementing, orange, blue},
        {PowerPhase::charging, blue, blue},
        {PowerPhase::trickleCharge, blue, blue},
        {PowerPhase::full, blue, blue},
        {PowerPhase::bootSurge, blue, blue},
        {PowerPhase::onHold, beige, beige},
        {PowerPhase::chargeLimitHold, beige, beige},
        {PowerPhase::thermalHold, yellow, yellow},
        {PowerPhase::noBattery, secondary, blue},
    };
    // The draining and supplementing rows expect orange at 0 W already, so it is the other phases
    // that show discharging override the phase colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(caseName(c.phase));
        EXPECT_EQ(PowerNodePalette::battery(c.phase, 0), c.battery);
        // Discharging wins over the phase; exactly -0.5 W and NaN do not count as discharging.
        EXPECT_EQ(PowerNodePalette::battery(c.phase, -3), orange);
        EXPECT_EQ(PowerNodePalette::battery(c.phase, -0.5), c.battery);
        EXPECT_EQ(PowerNodePalette::battery(c.phase, kPaletteNaN), c.battery);
        // The phase matters to the adapter just while it is connected; unplugged it takes the
        // secondary colour throughout.
        EXPECT_EQ(PowerNodePalette::adapter(c.phase, true), c.adapter);
        EXPECT_EQ(PowerNodePalette::adapter(c.phase, false), secondary);
        EXPECT_EQ(PowerNodePalette::system(c.phase), orange);
    }
    // A small inflow keeps the phase colour, while -0.51 W is just past the limit and turns even a
    // charging battery orange.
    EXPECT_EQ(PowerNodePalette::battery(PowerPhase::full, 0.2), blue);
    EXPECT_EQ(PowerNodePalette::battery(PowerPhase::charging, -0.51), orange);
}

}  // namespace
}  // namespace pelmox
