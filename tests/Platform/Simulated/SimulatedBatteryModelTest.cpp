#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/SimulatedBatteryModel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

SimulatedMachine builtIn() { return SimulatedMachine::defaults(VirtualClock::defaultWallStart()); }

// Power in from the adapter is exactly what the system draws plus what goes into the battery
// (negative: what comes out of it), in every state of the charger.
TEST(SimulatedBatteryModelTest, PowerInIsTheLoadPlusTheBatteryPower) {
    struct Row {
        const char* name;
        std::function<void(SimulatedMachine&)> setUp;
        SimulatedChargeControl control;
    };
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
    machine.battery.cycleProgress_mAh = design - 1;
    const auto start = machine.updatedAt;
    SimulatedBatteryModel::advance(machine, {}, start + 10s);
    EXPECT_EQ(machine.battery.cycleCount, 88) << "the last milliampere-hour of cycle 88";
    EXPECT_GT(machine.battery.cycleProgress_mAh, 0);
    EXPECT_LT(machine.battery.cycleProgress_mAh, 100);

    machine.battery.cycleProgress_mAh = 1e300;
    SimulatedBatteryModel::advance(machine, {}, start + 20s);
    EXPECT_GE(machine.battery.cycleCount, 88);
    EXPECT_GE(machine.battery.cycleProgress_mAh, 0);
    EXPECT_LT(machine.battery.cycleProgress_mAh, design);
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// What a person sees of the battery: the whole percentage, charging, full.
std::tuple<long long, bool, bool> visible(const SimulatedMachine& m, const SimulatedChargeControl& control) {
    const auto r = SimulatedBatteryModel::reading(m, control);
    return {std::llround(r.percent), r.isCharging, r.fullyCharged};
}

SimulatedMachine advancedBy(SimulatedMachine m, const SimulatedChargeControl& control, double seconds) {
    SimulatedBatteryModel::advance(m, control, m.updatedAt + *durationFromSeconds<WallTime::duration>(seconds));
    return m;
}

// The estimate is checked against the model itself: nothing visible changes a little before it,
// something has a little after it (in the taper, later still: a look there finds nothing new and
// estimates again).
TEST(SimulatedBatteryModelTest, TheNextVisibleChangeComesWhenEstimated) {
    struct Row {
        const char* name;
        double percent;
        bool adapter;
        SimulatedChargeControl control;
        bool tapering = false;  // the current falls: the change comes later than estimated
        bool weakAdapter = false;  // 20 W against a 40 W load
    };
    const Row rows[] = {
        {"charging in bulk", 60.2, true, {}},
        {"charging in the taper", 93.7, true, {}, true},
        {"charging up to a native limit", 79.7, true, {false, false, 80}},
        {"charging to full", 99.8, true, {}, true},
        {"on battery", 41.9, false, {}},
        {"forced to discharge on the adapter", 55.6, true, {false, true}},
        {"on battery, nearly empty", 0.8, false, {}},
        {"held at a native limit, drained by a weak adapter", 80.3, true, {false, false, 80}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto machine = builtIn();
        machine.adapter.connected = row.adapter;
        if (row.weakAdapter) {
            machine.adapter.watts = 20;
            machine.loadWatts = 40;
        }
        machine.battery.charge_mAh = row.percent / 100 * machine.fullCharge_mAh();
        const auto seconds = SimulatedBatteryModel::secondsUntilVisibleChange(machine, row.control);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_GT(*seconds, 1);
        const auto before = visible(machine, row.control);
        EXPECT_EQ(visible(advancedBy(machine, row.control, *seconds * 0.97), row.control), before);
        if (!row.tapering) {
            EXPECT_NE(visible(advancedBy(machine, row.control, *seconds * 1.03 + 1), row.control), before);
        }
    }
}

TEST(SimulatedBatteryModelTest, NothingIsDueWhileNoCurrentFlows) {
    auto full = builtIn();
    full.battery.charge_mAh = full.fullCharge_mAh();
    auto held = builtIn();
    auto removed = builtIn();
    removed.battery.installed = false;
    EXPECT_EQ(SimulatedBatteryModel::secondsUntilVisibleChange(full, {}), std::nullopt) << "full on the adapter";
    EXPECT_EQ(SimulatedBatteryModel::secondsUntilVisibleChange(held, {true, false}), std::nullopt) << "held";
    EXPECT_EQ(SimulatedBatteryModel::secondsUntilVisibleChange(removed, {}), std::nullopt) << "no battery";

    auto drainedWhileFull = full;
    drainedWhileFull.adapter.watts = 20;
    drainedWhileFull.loadWatts = 40;
    EXPECT_EQ(SimulatedBatteryModel::secondsUntilVisibleChange(drainedWhileFull, {}), 0.0)
        << "a weak adapter's full battery is no longer full at once";
}

}  // namespace
}  // namespace pelmox
