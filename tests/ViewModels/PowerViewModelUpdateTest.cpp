/*
 * Checks what one reading does when it passes through update(): which observables publish, what
 * the CPU sink receives and which power figure feeds the averages and energy of the display. The
 * tracker that integrates watts into watt-hours is then tested alone, with explicit times, because
 * its results depend on the spacing and order of the samples.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Support/ViewModelFixture.h"
#include "ViewModels/PowerViewModel/ConsumptionTracker.h"

namespace pelmox {
namespace {

using test::ViewModelFixture;

// An empty history for tests that are only about the reading itself.
const PowerMonitor::HistorySnapshot& noSeries() {
    return PowerMonitor::HistorySnapshot::empty;
}

class PowerViewModelUpdateTest : public ViewModelFixture {};

TEST_F(PowerViewModelUpdateTest, PublishesOnlyWhatChanged) {
    int displays = 0;
    int states = 0;
    auto displayToken = viewModel->displayState.subscribe([&](const DisplayState&) { ++displays; });
    auto stateToken =
        viewModel->currentState.subscribe([&](const std::optional<PowerState>&) { ++states; });

    const PowerState state = reading(at(0), -8);
    viewModel->update(state, noSeries(), false);
    // The same reading again, timestamp included, must publish neither observable, so both counts
    // stay at 1.
    viewModel->update(state, noSeries(), false);
    EXPECT_EQ(displays, 1);
    EXPECT_EQ(states, 1);
    EXPECT_EQ(viewModel->currentState.get(), state);
    EXPECT_EQ(viewModel->displayState.get().wattageText, "-8W");

    // A new reading publishes both again.
    PowerState later = state;
    later.timestamp = at(2);
    // Differs by only 0.001 W from the 8 W shown before, and still the display state publishes
    // again along with the new reading.
    later.smoothedWattage = -8.001;
    viewModel->update(later, noSeries(), false);
    EXPECT_EQ(states, 2);
    EXPECT_EQ(displays, 2);
}

TEST_F(PowerViewModelUpdateTest, HandsTheCPUPackageWattsOnWithEveryReading) {
    PowerState state = reading(at(0));
    // The first two figures are the CPU's: 0.5 + 2.0 = 2.5 W. The others, the GPU's 1.0 W among
    // them, are not part of the package value.
    state.componentPower = ComponentPower{0.5, 2.0, 1.0, 0.1, 0.4, true};
    viewModel->update(state, noSeries(), false);
    state.timestamp = at(2);
    state.componentPower->cpuAndMemoryAvailable = false;
    viewModel->update(state, noSeries(), false);
    state.timestamp = at(4);
    state.componentPower.reset();
    viewModel->update(state, noSeries(), false);
    // An unmeasured reading passes on an empty value instead of being skipped, so the sink gets
    // one entry per update and does not keep an outdated figure.
    ASSERT_EQ(cpuSink->values.size(), 3u);
    EXPECT_DOUBLE_EQ(cpuSink->values[0].value(), 2.5);
    EXPECT_FALSE(cpuSink->values[1].has_value());
    EXPECT_FALSE(cpuSink->values[2].has_value());
}

TEST_F(PowerViewModelUpdateTest, EnergyFiguresComeFromTheMeasuredRailFirst) {
    PowerState state = reading(at(0), -10);  // on battery: the reading's estimate is 10 W
    state.systemPowerRails = SystemPowerRails{};
    // Twice the battery's 10 W, so the two sources can be told apart below: average and session
    // energy follow the rail, while systemConsumption_W stays at the estimate of 10.
    state.systemPowerRails->systemTotalWatts = 20;
    viewModel->update(state, noSeries(), false);
    state.timestamp = at(36);
    viewModel->update(state, noSeries(), false);
    const DisplayState display = viewModel->displayState.get();
    EXPECT_DOUBLE_EQ(display.componentPowerAvg_W.value(), 20);
    EXPECT_DOUBLE_EQ(display.sessionEnergy_Wh, 0.2);  // 20 W for 36 s
    EXPECT_DOUBLE_EQ(display.systemConsumption_W.value(), 10);
    EXPECT_FALSE(display.lifetimeEnergy_Wh.has_value());
}

TEST(ConsumptionTrackerTest, IntegratesByTrapezoidsAndKeepsTheReferenceAcrossGaps) {
    const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
    const auto t = [&](int s) { return start + std::chrono::seconds(s); };
    ConsumptionTracker tracker;
    tracker.record(std::nullopt, 10, t(0));
    EXPECT_FALSE(tracker.averageWatts().has_value());  // one sample is no average
    // A gap of 300 s already counts as too long to integrate across. The sample still enters the
    // average and becomes the new reference, so the next interval starts at 300 and not at 0.
    tracker.record(std::nullopt, 20, t(300));          // 300 s later: adds nothing
    EXPECT_DOUBLE_EQ(tracker.sessionEnergy_Wh(), 0);
    tracker.record(std::nullopt, 99, t(300));       // equal timestamp: ignored
    tracker.record(std::nullopt, 40, t(300 - 10));  // earlier: ignored
    tracker.record(std::nullopt, 40, t(336));       // 36 s after the new reference
    // The mean of 20 and 40 W over 36 s: 30 * 36 / 3600 = 0.3 Wh.
    EXPECT_DOUBLE_EQ(tracker.sessionEnergy_Wh(), (20.0 + 40) / 2 * 36 / 3600);
    // The two ignored samples are absent here as well: 70 / 3, about 23.3 W.
    EXPECT_DOUBLE_EQ(tracker.averageWatts().value(), (10.0 + 20 + 40) / 3);

    // Without a consumption figure the measured component total counts; unmeasured CPU does not.
    tracker.record(ComponentPower{1, 2, 3, 4, 5, false}, std::nullopt, t(340));
    // NaN is no usable figure and is not buffered; a single one would turn the average into NaN.
    tracker.record(std::nullopt, std::numeric_limits<double>::quiet_NaN(), t(341));
    EXPECT_EQ(tracker.bufferedCount(), 3u);
    tracker.record(ComponentPower{1, 2, 3, 4, 5, true}, std::nullopt, t(342));
    EXPECT_EQ(tracker.bufferedCount(), 4u);
}

TEST(ConsumptionTrackerTest, TheSixtyFirstSampleEvictsTheOldest) {
    const WallTime start = WallTime(std::chrono::seconds(1'700'000'000));
    ConsumptionTracker tracker;
    for (int i = 0; i < 61; ++i) {
        // Only the first sample is 1000 W. If it were still counted, the average would lie well
        // above 10.
        tracker.record(std::nullopt, i == 0 ? 1000 : 10, start + std::chrono::seconds(2 * i));
    }
    EXPECT_EQ(tracker.bufferedCount(), 60u);
    EXPECT_DOUBLE_EQ(tracker.averageWatts().value(), 10);
}

}  // namespace
}  // namespace pelmox
