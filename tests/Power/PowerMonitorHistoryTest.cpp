/*
 * Checks the in-memory histories that the monitor hands out with each state: when a point is
 * added, which series exist, and how they are seeded, cleared and hidden. A point needs 30 s since
 * the previous one, whatever the polling rate, and the popover must be open for the histories to
 * be delivered with content. The tests therefore open it first, move virtual time, and look at the
 * newest delivered snapshot.
 */
#include <gtest/gtest.h>

#include "Models/History/PowerSample.h"
#include "Power/PowerMonitorFixture.h"
#include "Services/History/SampleStore.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

using PowerMonitorHistoryTest = PowerMonitorFixture;

PowerSample storedSample(WallTime at, double watts, std::optional<double> powerIn,
                         std::optional<double> gpu) {
    // An absent power-in or GPU figure stays absent in the stored row, which lets a test tell a
    // missing figure from a zero.
    PowerSample sample;
    sample.timestamp = at;
    sample.wattage = watts;
    sample.batteryPct = 50;
    sample.powerInW = powerIn;
    sample.gpuW = gpu;
    return sample;
}

TEST_F(PowerMonitorHistoryTest, RingsGrowEveryThirtySecondsWhateverThePollingInterval) {
    provider->simulated = true;
    provider->component = ComponentPower{1, 2, 3, 0.5, 0.4, true};
    auto snapshot = batterySnapshot(-10);
    snapshot.systemPowerIn_mW = 0;  // on battery the power in is zero
    snapshot.systemLoad_mW = 10'500;
    provider->set(snapshot);
    makeMonitor();
    monitor->setPopoverOpen(true);
    monitor->setPollingInterval(2);
    // Setting the interval has already started the timer, so this fires the tick that is due at
    // once. The next 120 s add 60 more, which makes the 61 states below.
    advance(0s);
    advance(120s, 2s);

    ASSERT_EQ(states.size(), 61u);
    const auto& history = histories.back();
    ASSERT_EQ(history.wattageValues.size(), 5u) << "at 0, 30, 60, 90 and 120 s";
    for (std::size_t i = 1; i < history.wattageTimestamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(history.wattageTimestamps[i] - history.wattageTimestamps[i - 1], 30s);
    }
    EXPECT_EQ(history.systemPowerInValues.size(), 5u);
    // The load of 10,500 mW is kept in watts.
    EXPECT_EQ(history.systemLoadValues, std::vector<double>(5, 10.5));
    for (const char* key : {"ECPU", "PCPU", "GPU", "ANE", "DRAM"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(history.componentData.count(key), 1u);
        EXPECT_EQ(history.componentData.at(key).size(), 5u);
        // Component points are taken together with the wattage points, so the series share one
        // time axis.
        EXPECT_EQ(history.componentTimestamps.at(key), history.wattageTimestamps);
    }
    EXPECT_EQ(history.componentData.at("GPU").front(), 3);
}

TEST_F(PowerMonitorHistoryTest, StalledCpuCountersLeaveOnlyGpuAndNeuralEngineRings) {
    provider->simulated = true;
    provider->component = ComponentPower{0, 0, 3, 0.5, 0, false};
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPopoverOpen(true);
    tick();
    ASSERT_EQ(histories.size(), 1u);
    const auto& history = histories.back();
    // The CPU and DRAM series must be missing altogether, not filled with zeros, when the reading
    // carries no valid counters for them.
    EXPECT_EQ(history.componentData.size(), 2u);
    EXPECT_EQ(history.componentData.count("GPU"), 1u);
    EXPECT_EQ(history.componentData.count("ANE"), 1u);
    EXPECT_EQ(history.componentTimestamps.size(), 2u);
    EXPECT_TRUE(history.systemPowerInValues.empty()) << "the reading had no power-in figure";
}

TEST_F(PowerMonitorHistoryTest, ClosedPopoverGetsTheEmptySnapshot) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    tick();
    monitor->setPopoverOpen(true);
    clock->advance(30s);
    tick();
    monitor->setPopoverOpen(false);
    tick();
    ASSERT_EQ(histories.size(), 3u);
    EXPECT_EQ(histories[0], PowerMonitor::HistorySnapshot::empty);
    // Two points, although the popover was closed for the first tick: closing it hides the
    // histories but does not stop them from growing.
    EXPECT_EQ(histories[1].wattageValues.size(), 2u);
    EXPECT_EQ(histories[2], PowerMonitor::HistorySnapshot::empty);
}

TEST_F(PowerMonitorHistoryTest, FirstStartSeedsTheRingsFromTheLastTenMinutesOnce) {
    const WallTime now = clock->now();
    database->samples().insertPowerSample(storedSample(now - 11min, -4, 0.0, 1.0));  // too old
    database->samples().insertPowerSample(storedSample(now - 5min, -5, 0.0, 2.0));
    database->samples().insertPowerSample(storedSample(now - 4min, -6, std::nullopt, std::nullopt));
    // The rows must be in the file before the monitor starts and reads them.
    flushDatabase();

    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPopoverOpen(true);
    monitor->start();
    advance(0s);
    ASSERT_EQ(histories.size(), 1u);
    const auto& seeded = histories.back();
    ASSERT_EQ(seeded.wattageValues.size(), 3u) << "two stored, then the first live reading at once";
    EXPECT_EQ(seeded.wattageValues[0], -5);
    EXPECT_EQ(seeded.wattageValues[1], -6);
    EXPECT_EQ(seeded.wattageTimestamps[0], now - 5min);
    // The series may differ in length. The second stored sample and the live reading have no
    // power-in figure, so this one holds a single point against three of wattage.
    EXPECT_EQ(seeded.systemPowerInValues, std::vector<double>{0.0})
        << "only samples that have the figure";
    EXPECT_EQ(seeded.componentData.at("GPU"), std::vector<double>{2.0});
    EXPECT_EQ(seeded.componentData.count("ECPU"), 0u);

    monitor->start();  // a start after wake does not seed again
    // No virtual time has passed since the first live point, so this tick delivers again without
    // adding one. A second seeding would have shown here as extra points.
    advance(0s);
    EXPECT_EQ(histories.back().wattageValues.size(), 3u) << "the restart tick fell within 30 s";

    monitor->reseedHistoryFromDatabase();
    // Needed to get the new contents delivered; it adds no point itself, being within 30 s of the
    // last. The count is 3 held + 2 stored + 1 recorded live = 6.
    tick();
    EXPECT_EQ(histories.back().wattageValues.size(), 6u)
        << "a reseed without clearing appends the two stored samples and the one recorded live";
}

TEST_F(PowerMonitorHistoryTest, ClearingEmptiesTheRingsAndRestartsTheAverage) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPopoverOpen(true);
    tick();
    clock->advance(30s);
    tick();
    monitor->clearInMemoryHistories();
    provider->set(batterySnapshot(-20));
    // Well short of 30 s, so the point below appears only because clearing also forgets when the
    // last one was added.
    clock->advance(2s);
    tick();
    const auto& history = histories.back();
    EXPECT_EQ(history.wattageValues.size(), 1u) << "appended at once after the clear";
    // Equal to the raw figure only if nothing of the earlier -10 W readings is left in the
    // average.
    EXPECT_DOUBLE_EQ(states.back().smoothedWattage, batterySnapshot(-20).rawWattage());
}

TEST_F(PowerMonitorHistoryTest, TimeEstimateReadsTheNewestSmoothedHistory) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPollingInterval(30);
    monitor->start();
    advance(0s);
    advance(60s, 30s);
    ASSERT_EQ(states.size(), 3u);
    // 12 V × 3000 mAh = 36 Wh at 10 W: 216 minutes to empty.
    const double watts = -batterySnapshot(-10).rawWattage();
    EXPECT_EQ(states.back().calculatedTimeRemaining_min,
              -static_cast<std::int64_t>(36.0 / watts * 60));
}

}  // namespace
}  // namespace pelmox::test
