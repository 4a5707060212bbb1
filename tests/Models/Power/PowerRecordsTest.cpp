/*
 * Checks the values that PowerSnapshot and PowerState derive from their stored fields, and how
 * PowerState compares. The snapshot tests cover unit conversion and what comes back when a divisor
 * or a reading is not set. The state tests cover rounding, the sign rules for power flow, and
 * equality. Several tests change one object step by step, so each expectation depends on the
 * assignments above it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/PowerState.h"

namespace pelmox {
namespace {

// Stored values are integers in small units. For example 12,500 mV times -2,000 mA, divided by a
// million, is -25 W, and the minus sign means discharge. Charge percentage divides by the maximum
// capacity (3,000 / 6,000), health by the design capacity (4,500 / 5,000).
TEST(PowerSnapshotTest, DerivedValuesFollowTheirRules) {
    PowerSnapshot s;
    s.voltage_mV = 12'500;
    s.instantAmperage_mA = -2'000;
    s.currentCapacity_mAh = 3'000;
    s.maxCapacity_mAh = 6'000;
    s.nominalCapacity_mAh = 4'500;
    s.designCapacity_mAh = 5'000;
    s.temperature_cC = 3'055;
    EXPECT_DOUBLE_EQ(s.rawWattage(), -25.0);
    EXPECT_DOUBLE_EQ(s.batteryPercentage(), 50.0);
    EXPECT_DOUBLE_EQ(s.batteryHealth(), 90.0);
    EXPECT_DOUBLE_EQ(s.temperature_C(), 30.55);
    // An unset reading stays unset after conversion instead of turning into 0 W.
    EXPECT_EQ(s.systemPowerIn_W(), std::nullopt);
    s.systemPowerIn_mW = 41'250;
    s.systemLoad_mW = 8'000;
    s.wallPowerEstimate_mW = 45'000;
    EXPECT_DOUBLE_EQ(*s.systemPowerIn_W(), 41.25);
    EXPECT_DOUBLE_EQ(*s.systemLoad_W(), 8.0);
    EXPECT_DOUBLE_EQ(*s.wallPowerEstimate_W(), 45.0);
}

// The maximum and design capacities are left at their defaults here, and both ratios give 0
// instead of dividing by them. Adapter watts need current and voltage together: 4,700 mA at 20,000
// mV is 94 W.
TEST(PowerSnapshotTest, DerivedValuesGuardTheirDivisorsAndHalves) {
    PowerSnapshot s;
    s.currentCapacity_mAh = 10;
    s.nominalCapacity_mAh = 10;
    EXPECT_EQ(s.batteryPercentage(), 0);
    EXPECT_EQ(s.batteryHealth(), 0);
    s.adapterCurrent_mA = 4'700;
    EXPECT_EQ(s.adapterActualWatts(), std::nullopt);
    s.adapterVoltage_mV = 20'000;
    EXPECT_DOUBLE_EQ(*s.adapterActualWatts(), 94.0);
}

// The power source's own percentage wins when set. Otherwise the battery figure is rounded to
// nearest, 79.4 to 79 and 79.5 to 80, and NaN gives 0.
TEST(PowerStateTest, DisplayPercentPrefersThePowerSourcesFigure) {
    PowerState state;
    state.batteryPercentage = 79.4;
    state.iopsPercent = 80;
    EXPECT_EQ(state.displayPercent(), 80);
    state.iopsPercent.reset();
    EXPECT_EQ(state.displayPercent(), 79);
    state.batteryPercentage = 79.5;
    EXPECT_EQ(state.displayPercent(), 80);
    state.batteryPercentage = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(state.displayPercent(), 0);
}

// On external power, consumption is input minus what goes into the battery: 20 - 12 = 8 W. With 25
// W going in, the result stops at 0 instead of -5.
TEST(PowerStateTest, SystemConsumptionAndFlowDirection) {
    PowerState state;
    state.systemPowerIn_W = 20;
    state.smoothedWattage = 25;
    state.externalConnected = true;
    EXPECT_EQ(state.systemConsumption_W(), 0.0);
    state.smoothedWattage = 12;
    EXPECT_EQ(state.systemConsumption_W(), 8.0);
    EXPECT_EQ(state.batteryFlowDirection(), true);

    state.systemPowerIn_W.reset();
    // Still on external power but without an input reading, so there is nothing to subtract from.
    // On battery the discharge itself is the consumption, and -12 W becomes 12 W.
    EXPECT_EQ(state.systemConsumption_W(), std::nullopt);
    state.externalConnected = false;
    state.smoothedWattage = -12;
    EXPECT_EQ(state.systemConsumption_W(), 12.0);
    EXPECT_EQ(state.batteryFlowDirection(), false);
    // Flow below half a watt has no direction, while exactly 0.5 W counts as flowing in.
    state.smoothedWattage = 0.4;
    EXPECT_EQ(state.batteryFlowDirection(), std::nullopt);
    state.smoothedWattage = 0.5;
    EXPECT_EQ(state.batteryFlowDirection(), true);
    // A wattage that is no number has no direction.
    for (double watts : {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        state.smoothedWattage = watts;
        EXPECT_EQ(state.batteryFlowDirection(), std::nullopt) << watts;
    }
}

TEST(PowerStateTest, EqualityComparesEveryFieldIncludingNaN) {
    PowerState a;
    // Set before copying, so that b holds a diagnostics value when it is reached through the
    // pointer operator below.
    a.diagnostics = BatteryDiagnostics{};
    PowerState b = a;
    EXPECT_EQ(a, b);
    b.timestamp += std::chrono::seconds(1);
    EXPECT_NE(a, b);
    // Starts again from an equal copy, so the next inequality can come from just one changed
    // field.
    b = a;
    b.diagnostics->dailyMaxSoc = 90;
    EXPECT_NE(a, b);
    b = a;
    b.componentPower = ComponentPower::zero;
    EXPECT_NE(a, b);
    // NaN is unequal to itself, so a state holding one differs even from its own copy. Code that
    // uses inequality to detect a change will see one each time.
    a.smoothedWattage = std::numeric_limits<double>::quiet_NaN();
    const PowerState copy = a;
    EXPECT_NE(a, copy);
}

}  // namespace
}  // namespace pelmox
