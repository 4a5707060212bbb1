/*
 * Checks how the popover's power flow is worked out: input and rating come from the reading,
 * battery power and phase from the display state, and the system load from the two together.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ViewModels/Popover/PopoverPowerFlow.h"

namespace pelmox {
namespace {

DisplayState display(double battery, PowerPhase phase) {
    DisplayState state = DisplayState::loading();
    state.smoothedWattage = battery;
    state.phase = phase;
    return state;
}

TEST(PopoverPowerFlowTest, NothingWithoutAReading) {
    EXPECT_FALSE(PopoverPowerFlow::inputs(std::nullopt, display(5, PowerPhase::charging)));
}

TEST(PopoverPowerFlowTest, InputRatingAndLoadFromTheReading) {
    struct Case {
        const char* name;
        std::optional<double> systemIn, actual;
        std::optional<std::int64_t> rating;
        double battery;
        std::optional<double> input, rated, load;
    };
    // Load is input minus battery power, but not below zero: 60.4 - 45.6 = 14.8, 20 - 25 gives 0,
    // and 30 - (-6) = 36 when the battery discharges. Without a measured or actual input there is
    // no load, even if a rating is known.
    const Case cases[] = {
        {"measured input, charging", 60.4, 55.0, 96, 45.6, 60.4, 96.0, 60.4 - 45.6},
        {"the adapter's actual watts stand in", std::nullopt, 30.0, 67, 10, 30.0, 67.0, 20.0},
        {"never a negative load", 20.0, std::nullopt, std::nullopt, 25, 20.0, std::nullopt, 0.0},
        {"the battery helps the adapter", 30.0, std::nullopt, 30, -6, 30.0, 30.0, 36.0},
        {"on battery: no input, no load", std::nullopt, std::nullopt, std::nullopt, -8.5, std::nullopt,
         std::nullopt, std::nullopt},
        {"only the rating: no load", std::nullopt, std::nullopt, 96, 0, std::nullopt, 96.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerState reading;
        reading.systemPowerIn_W = c.systemIn;
        reading.adapterActualWatts = c.actual;
        reading.adapterWatts = c.rating;
        const auto inputs = PopoverPowerFlow::inputs(reading, display(c.battery, PowerPhase::charging));
        ASSERT_TRUE(inputs);
        EXPECT_EQ(inputs->inputPower, c.input);
        EXPECT_EQ(inputs->inputRatedPower, c.rated);
        // Both must be set or both empty, so that neither is dereferenced while empty. The
        // tolerance below allows for rounding in the subtraction.
        ASSERT_EQ(inputs->systemLoad.has_value(), c.load.has_value());
        if (c.load) EXPECT_NEAR(*inputs->systemLoad, *c.load, 1e-12);
        EXPECT_EQ(inputs->batteryWattage, c.battery);
        EXPECT_EQ(inputs->phase, PowerPhase::charging);
    }
}

}  // namespace
}  // namespace pelmox
