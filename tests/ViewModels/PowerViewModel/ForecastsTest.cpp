/*
 * Checks the forecasts the view model derives from live samples, stored energy and capacity logs,
 * and when it computes them again instead of reusing a memo. A typical test sets the clock, feeds
 * in samples, asks for a forecast and compares the running count of computations. Energy headlines
 * scale what was used so far to the length of the calendar day, so the sample times and the clock
 * must agree for the expected figures to hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/ViewModelFixture.h"

namespace pelmox {
namespace {

using Scale = HistoryTimeScale;
// Seconds in an hour, as a double so that dividing by it keeps fractions of an hour.
constexpr double kHour = 3600;

// Forecasts over live samples of today's scale, with the clock at 2026-01-01T12:00:00Z unless a
// test moves it; the calendar day is UTC's.
class ForecastsTest : public test::ViewModelFixture {
  protected:
    // Noon leaves exactly half of a 24-hour day elapsed, so a steady load projects to twice its
    // energy so far.
    ForecastsTest() { clock->setWallTime(at(12 * kHour)); }

    // A reading every `step` seconds over [from, to] (seconds after the fixture's midnight) with
    // the GPU at `gpu` watts, the neural engine idle and CPU and memory unmeasured.
    void appendGpu(double from, double to, double gpu, double step = 240) {
        // Both ends are included: equal bounds append one sample, and 0 to 12 hours at 240 seconds
        // appends 181.
        for (double s = from; s <= to; s += step) {
            viewModel->appendLiveSample(reading(at(s)), ComponentPower{1, 2, gpu, 0, 0.5, false});
        }
    }

    // A running total over all kinds of forecast, so each expected number includes the calls made
    // earlier in the test.
    std::uint64_t computations() const { return viewModel->forecastComputationCount(); }
};

TEST_F(ForecastsTest, NoSamplesGiveEmptyAnswersThatAreMemoisedUntilASampleArrives) {
    EXPECT_TRUE(viewModel->componentPowerForecast().empty());
    EXPECT_FALSE(viewModel->powerFlowForecast().has_value());
    // One computation for each of the two forecasts. The repeated calls below leave the count at
    // 2, so an empty answer is remembered like any other.
    EXPECT_EQ(computations(), 2u);
    EXPECT_TRUE(viewModel->componentPowerForecast().empty());
    EXPECT_FALSE(viewModel->powerFlowForecast().has_value());
    EXPECT_EQ(computations(), 2u);

    appendGpu(0, 12 * kHour, 10);
    // 10 W over 12 hours is 120 Wh, doubled for the full day.
    EXPECT_EQ(viewModel->componentPowerForecast().at("gpu").headline, "240 Wh projected");
    EXPECT_EQ(viewModel->powerFlowForecast()->headline, "192 Wh projected");  // |−8 W| all day
    EXPECT_EQ(computations(), 4u);
}

TEST_F(ForecastsTest, HeadlinesProjectTheDaysEnergy) {
    // The first two rows straddle a rounding step: 999.6 rounds to 1000 yet stays in Wh, so the
    // unit is chosen before rounding.
    const struct {
        double projectedWh;
        const char* headline;
    } cases[] = {
        {999.4, "999 Wh projected"},
        {999.6, "1000 Wh projected"},
        {1234, "1.23 kWh projected"},
    };
    for (const auto& c : cases) {
        // A new view model for each row, or the samples of the previous row would mix with these
        // at the same times.
        makeViewModel();
        // Half the day at a constant pace projects twice the energy so far.
        appendGpu(0, 12 * kHour, c.projectedWh / 24);
        const auto readouts = viewModel->componentPowerForecast();
        EXPECT_EQ(readouts.at("gpu").headline, c.headline);
        EXPECT_FALSE(readouts.at("gpu").detail.has_value());  // no samples yesterday
        // The samples do carry CPU and memory figures, but their flag marks them unmeasured, so
        // these keys must be missing rather than show a projection.
        EXPECT_EQ(readouts.count("ecpu") + readouts.count("pcpu") + readouts.count("dram"), 0u);
    }
}

TEST_F(ForecastsTest, TooFewPointsOrTooLittleTimeGiveNoEntry) {
    appendGpu(0, 60, 10, 60);  // two points since midnight
    EXPECT_EQ(viewModel->componentPowerForecast().count("gpu"), 0u);
    makeViewModel();
    // Thirty samples, so the number of points is ample and the short span alone withholds the
    // entry.
    appendGpu(12 * kHour - 1740, 12 * kHour, 10, 60);  // 29 minutes
    EXPECT_EQ(viewModel->componentPowerForecast().count("gpu"), 0u);
}

TEST_F(ForecastsTest, YesterdayGivesTheComparison) {
    // The 240-second steps land exactly on midnight, and that sample belongs to today. Yesterday
    // therefore spans 42,960 seconds.
    appendGpu(-12 * kHour, 12 * kHour, 10);  // yesterday from noon to 4 minutes before midnight
    const double priorWh = 10.0 * (12 * kHour - 240) / kHour;
    const auto readouts = viewModel->componentPowerForecast();
    EXPECT_EQ(readouts.at("gpu").headline, "240 Wh projected");
    EXPECT_EQ(readouts.at("gpu").detail, "vs 119 Wh prior");
    // The prior total is about 119.33 Wh, so the change is close to 101.1 percent. The unrounded
    // total is used, not the 119 shown in the text.
    EXPECT_NEAR(readouts.at("gpu").deltaPct.value(), (240 - priorWh) / priorWh * 100, 1e-6);
    // An idle component: a prior total of 0 Wh still reads, with no percentage.
    EXPECT_EQ(readouts.at("ane").detail, "vs 0 Wh prior");
    // A percentage of a zero prior would mean dividing by zero.
    EXPECT_FALSE(readouts.at("ane").deltaPct.has_value());
}

TEST_F(ForecastsTest, AMemoHoldsUntilANewSampleOrANewDay) {
    appendGpu(0, 12 * kHour, 10);
    const auto first = viewModel->componentPowerForecast();
    clock->setWallTime(at(13 * kHour));  // time alone moves nothing
    EXPECT_EQ(viewModel->componentPowerForecast(), first);
    EXPECT_EQ(computations(), 1u);

    // Equal bounds append a single sample, which is enough to drop the memo.
    appendGpu(13 * kHour, 13 * kHour, 10);
    viewModel->componentPowerForecast();
    EXPECT_EQ(computations(), 2u);

    // 01:00 on the following day. No sample arrives, so the change of day alone forces the new
    // computation.
    clock->setWallTime(at(25 * kHour));  // the next day
    viewModel->componentPowerForecast();
    EXPECT_EQ(computations(), 3u);
}

TEST_F(ForecastsTest, ADaylightSavingDayIsTwentyThreeHoursLong) {
    // New York's rules without the time-zone database: 2026-03-08 has 23 hours.
    test::ScopedTimeZone newYork{"EST5EDT,M3.2.0,M11.1.0"};
    const WallTime midnight = WallTime(std::chrono::seconds(1'772'946'000));  // 05:00Z, 00:00 EST
    // Only 11 hours pass between midnight and noon, because the clock skips an hour that night.
    const WallTime noon = midnight + std::chrono::hours(11);                  // 12:00 EDT
    clock->setWallTime(noon);
    for (WallTime t = midnight; t <= noon; t += std::chrono::minutes(4)) {
        viewModel->appendLiveSample(reading(t), ComponentPower{0, 0, 10, 0, 0, false});
    }
    // 110 Wh in 11 hours of a 23-hour day.
    EXPECT_EQ(viewModel->componentPowerForecast().at("gpu").headline, "230 Wh projected");
}

// Changes one input at a time, so each rise in the count can be traced to the log, the epoch or
// the design cycle count.
TEST_F(ForecastsTest, CapacityForecastsAreMemoisedPerCapacityLogEpochAndRating) {
    std::vector<CapacityLogEntry> log;
    for (int day = 0; day < 30; ++day) {
        CapacityLogEntry entry;
        // Entries run from oldest to newest: day 0 is 30 days before the fixture's midnight and
        // day 29 is one day before it.
        entry.timestamp = at(-86'400.0 * (30 - day));
        entry.designCapacity_mAh = 5000;
        // Falls in step with healthPct: on day 29 it is 4710 of 5000 mAh, which is 94.2 percent.
        entry.nominalCapacity_mAh = 5000 - 10 * day;
        entry.healthPct = 100 - 0.2 * day;
        entry.cycleCount = 10 + 2 * day;
        log.push_back(entry);
    }
    const auto health = viewModel->healthForecast(log);
    EXPECT_TRUE(health.has_value());
    EXPECT_EQ(viewModel->healthForecast(log), health);
    EXPECT_EQ(computations(), 1u);
    // The log stays the same here; only the battery epoch differs, and that must be enough to
    // invalidate the health forecast.
    BatteryEpoch epoch;
    epoch.id = 2;
    epoch.firstSeen = at(-86'400.0 * 10);
    viewModel->batteryEpoch.set(epoch);
    viewModel->healthForecast(log);
    EXPECT_EQ(computations(), 2u);
    log.pop_back();
    viewModel->healthForecast(log);
    EXPECT_EQ(computations(), 3u);

    const auto cycles = viewModel->cycleForecast(log);
    // Same log and rating, so this call adds nothing to the count.
    viewModel->cycleForecast(log);
    EXPECT_EQ(computations(), 4u);
    PowerState state = reading(at(12 * kHour));
    state.diagnostics = BatteryDiagnostics{};
    state.diagnostics->designCycleCount = 1500;
    viewModel->update(state, PowerMonitor::HistorySnapshot::empty, false);
    EXPECT_NE(viewModel->cycleForecast(log), cycles);  // a later limit is a later date
    EXPECT_EQ(computations(), 5u);
}

TEST_F(ForecastsTest, BatteryLevelFollowsTheDirectionOfThePhase) {
    EXPECT_EQ(viewModel->batteryLevelForecast(), BatteryLevelForecast{});  // no reading
    for (int i = 0; i < 3; ++i) {
        // One sample a minute, falling from 60 to 58 percent, with the last at the clock's current
        // time.
        PowerState sample = reading(at(12 * kHour - 120 + 60 * i));
        sample.batteryPercentage = 60 - i;
        viewModel->appendLiveSample(sample, std::nullopt);
    }
    PowerState state = reading(at(12 * kHour));
    // The level is falling and a remaining time is set, but a full battery heads in neither
    // direction, so the forecast stays empty.
    state.phase = PowerPhase::full;
    state.calculatedTimeRemaining_min = -45;
    viewModel->update(state, PowerMonitor::HistorySnapshot::empty, false);
    EXPECT_EQ(viewModel->batteryLevelForecast(), BatteryLevelForecast{});

    // Only the phase changes from the previous update, so it alone decides that a forecast
    // appears.
    state.phase = PowerPhase::supplementing;
    viewModel->update(state, PowerMonitor::HistorySnapshot::empty, false);
    const BatteryLevelForecast forecast = viewModel->batteryLevelForecast();
    ASSERT_TRUE(forecast.pelmox.has_value());
    EXPECT_FALSE(forecast.system.has_value());
    ASSERT_EQ(forecast.pelmox->points.size(), 2u);
    // The -45 minutes count by their size: the line ends 45 minutes after noon, not before it.
    EXPECT_EQ(forecast.pelmox->points[1].date, at(12 * kHour + 45 * 60));
    EXPECT_EQ(forecast.pelmox->points[1].value, 0);  // towards empty
}

// Per-app projections from the stored energy of today and yesterday.
TEST_F(ForecastsTest, EnergyByAppUsesTheStoredDayTotals) {
    auto store = std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications);
    // Each row covers one hour, so a single number serves as both watts and watt-hours.
    const auto row = [](std::string app, double seconds, double wattHours) {
        TrackedEnergyRecord record;
        record.timestamp = at(seconds);
        record.identifier = std::move(app);
        record.averageWatts = wattHours;
        record.peakWatts = wattHours;
        record.observedDuration = 3600;
        record.energyWh = wattHours;
        record.coverageRatio = 1;
        record.quality = HistoricalValueQuality::measured;
        record.source = "cpu_package_apportionment";
        return record;
    };
    // Safari has 300 Wh today and 500 Wh yesterday, because negative offsets fall before midnight.
    store->energy().insertProcessEnergy({
        row("Safari", 0, 100), row("Safari", 4 * kHour, 100), row("Safari", 8 * kHour, 100),
        row("Safari", -10 * kHour, 250), row("Safari", -5 * kHour, 250), row("Mail", 1 * kHour, 5),
        row("Mail", 2 * kHour, 5),  // two points: no projection
    });
    store->sync([] {});
    viewModel->setDatabase(store);
    viewModel->uiVisible.set(true);

    // Nothing is loaded yet, but this empty answer counts as the first computation, which is why
    // the count below is 2.
    EXPECT_TRUE(viewModel->energyByAppForecast().empty());
    viewModel->loadProcessEnergyData(Scale::today);
    finishLoads();
    const auto readouts = viewModel->energyByAppForecast();
    ASSERT_EQ(readouts.count("Safari"), 1u);
    EXPECT_EQ(readouts.at("Safari").headline, "600 Wh projected");  // 300 Wh in half the day
    EXPECT_EQ(readouts.at("Safari").detail, "vs 500 Wh prior");
    // (600 - 500) / 500 is 20 percent.
    EXPECT_NEAR(readouts.at("Safari").deltaPct.value(), 20, 1e-9);
    EXPECT_EQ(readouts.count("Mail"), 0u);
    EXPECT_EQ(computations(), 2u);
    viewModel->energyByAppForecast();
    EXPECT_EQ(computations(), 2u);
    viewModel->loadProcessEnergyData(Scale::today);  // new per-app data: computed afresh
    finishLoads();
    viewModel->energyByAppForecast();
    EXPECT_EQ(computations(), 3u);
}

}  // namespace
}  // namespace pelmox
