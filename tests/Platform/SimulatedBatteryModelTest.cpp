/*
 * Checks the battery arithmetic on plain machine values, with no files or running clock. A test
 * starts from the default machine, changes what it needs, then either takes a reading() for a
 * given charge control or moves the machine on with advance() to a later time. Battery power is
 * positive while charging and negative while discharging, and the power balance rests on that
 * sign.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Platform/Simulated/SimulatedBatteryModel.h"
#include "Platform/VirtualClock.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// A fixed start time makes each test begin from the same machine.
SimulatedMachine builtIn() { return SimulatedMachine::defaults(VirtualClock::defaultWallStart()); }

// Power in from the adapter is exactly what the system draws plus what goes into the battery
// (negative: what comes out of it), in every state of the charger.
TEST(SimulatedBatteryModelTest, PowerInIsTheLoadPlusTheBatteryPower) {
    struct Row {
        const char* name;
        std::function<void(SimulatedMachine&)> setUp;
        SimulatedChargeControl control;
    };
    // The returned function holds percent by value, because it runs after this call has ended.
    const auto atPercent = [](double percent) {
        return [percent](SimulatedMachine& m) { m.battery.charge_mAh = percent / 100 * m.fullCharge_mAh(); };
    };
    const Row rows[] = {
        {"charging in bulk", atPercent(60), {}},
        {"charging, tapering above 80 %", atPercent(92), {}},
        {"full on the adapter", atPercent(100), {}},
        {"held at a charge limit", atPercent(60), {true, false}},
        {"forced to discharge on the adapter", atPercent(60), {false, true}},
        {"on battery", [](SimulatedMachine& m) { m.adapter.connected = false; }, {}},
        {"adapter too weak for the load",
         [](SimulatedMachine& m) {
             m.adapter.watts = 20;
             m.loadWatts = 40;
         },
         {}},
        {"weak adapter while held",
         [](SimulatedMachine& m) {
             m.adapter.watts = 20;
             m.loadWatts = 40;
         },
         {true, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto machine = builtIn();
        row.setUp(machine);
        const auto r = SimulatedBatteryModel::reading(machine, row.control);
        // For example, if a 20 W adapter gives its all to a 40 W load, the battery adds 20 W, and
        // 20 = 40 + (-20).
        EXPECT_NEAR(r.systemPowerIn_W, r.systemLoad_W + r.batteryPower_W(), 1e-9);
        EXPECT_NEAR(r.systemLoad_W, machine.loadWatts, 1e-9) << "the load is carried in full";
    }
}

TEST(SimulatedBatteryModelTest, ChargingMacShowsItsLoadAsTheSystemsConsumption) {
    const auto r = SimulatedBatteryModel::reading(builtIn(), {});
    ASSERT_TRUE(r.isCharging);
    EXPECT_GT(r.batteryPower_W(), 30) << "charging at half the capacity per hour";
    EXPECT_NEAR(r.systemPowerIn_W - r.batteryPower_W(), 14, 1e-9);
}

// Discharge counts towards the next cycle by arithmetic, so even a progress far beyond any
// design capacity (which the machine file refuses) is settled at once.
TEST(SimulatedBatteryModelTest, CyclesAreCountedByArithmetic) {
    auto machine = builtIn();
    machine.adapter.connected = false;
    const double design = static_cast<double>(machine.battery.designCapacity_mAh);
    // One milliampere-hour short of a cycle. The default 14 W load draws about 1200 mAh an hour,
    // so 10 seconds take about 3 mAh: enough to cross the boundary and leave a small remainder.
    machine.battery.cycleProgress_mAh = design - 1;
    const auto start = machine.updatedAt;
    SimulatedBatteryModel::advance(machine, {}, start + 10s);
    EXPECT_EQ(machine.battery.cycleCount, 88) << "the last milliampere-hour of cycle 88";
    EXPECT_GT(machine.battery.cycleProgress_mAh, 0);
    EXPECT_LT(machine.battery.cycleProgress_mAh, 100);

    // At this size subtracting one design capacity does not change a double, so counting cycles by
    // repeated subtraction would never end.
    machine.battery.cycleProgress_mAh = 1e300;
    SimulatedBatteryModel::advance(machine, {}, start + 20s);
    // The number of cycles in 1e300 exceeds any integer type, so the test asks only that the count
    // does not go backwards and the remainder is valid.
    EXPECT_GE(machine.battery.cycleCount, 88);
    EXPECT_GE(machine.battery.cycleProgress_mAh, 0);
    EXPECT_LT(machine.battery.cycleProgress_mAh, design);
}

}  // namespace
}  // namespace pelmox
