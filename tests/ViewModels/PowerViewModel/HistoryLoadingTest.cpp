/*
 * Checks how a view model fills its history caches from a real store: samples with their coverage,
 * energy series with summaries, battery epochs and lifetime energy. The fixture holds the loads
 * that the view model queues, so a test can count them with heldSteps() and then let them run and
 * report back with finishLoads(). What happens between those two calls is often the point of a
 * test: live readings arrive, the window is hidden or the view model is destroyed. The last test
 * uses the view model's own queue instead and waits for the results.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Models/History/TrackedEnergyRecord.h"
#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Support/Eventually.h"
#include "Support/ViewModelFixture.h"

namespace pelmox {
namespace {

using Scale = HistoryTimeScale;

// A stored sample: 8 W from the battery, components measured.
PowerSample storedSample(WallTime at) {
    return PowerSample(at, -8, 80, 0.5, 2.0, 1.0, 0.1, 0.4, 10, std::nullopt, std::nullopt, 0,
                       false, false, 30);
}

TrackedEnergyRecord energyRow(std::string identifier, WallTime at, double watts, double wattHours) {
    TrackedEnergyRecord record;
    record.timestamp = at;
    record.identifier = std::move(identifier);
    record.averageWatts = watts;
    record.peakWatts = watts;
    record.sampleCount = 4;
    record.observedDuration = 60;
    record.energyWh = wattHours;
    record.coverageRatio = 1;
    record.quality = HistoricalValueQuality::measured;
    record.source = std::string(kProcessEnergySource);
    return record;
}

// The view model over a real history file in the fixture's directory, shown on screen, with the
// clock at 2026-01-02T00:00:00Z.
class HistoryLoadingTest : public test::ViewModelFixture {
  protected:
    // A load is queued only with a store set and the window visible, so both are arranged here and
    // a test takes one away when it needs to. The clock is set first because the tests place their
    // samples relative to now().
    HistoryLoadingTest() {
        clock->setWallTime(now());
        viewModel->setDatabase(store);
        viewModel->uiVisible.set(true);
    }

    static WallTime now() { return at(86'400); }
    static WallTime before(double seconds) { return *addingSeconds(now(), -seconds); }

    // Stores a sample every `step` seconds from `from` to `to` seconds before now.
    void storeSamples(double from, double to, double step) {
        // Both ends are included when the span is a multiple of the step: 600 to 60 by 30 stores
        // 19 samples, oldest first.
        for (double s = from; s >= to; s -= step) store->samples().insertPowerSample(storedSample(before(s)));
        store->sync([] {});
    }

    // Uses at(), which throws for a scale that has no entry. An empty result therefore means that
    // the scale was loaded or filled and holds no samples.
    std::vector<WallTime> timestamps(Scale scale) {
        std::vector<WallTime> result;
        const auto cache = viewModel->historicalCache.get();
        for (const PowerSample& s : cache.at(scale)) result.push_back(s.timestamp);
        return result;
    }

    void preload(std::initializer_list<Scale> scales) {
        viewModel->preloadHistoricalData(std::vector<Scale>(scales));
    }

    // Built after the base fixture, whose directory and notifications it takes, and before the
    // constructor body, which hands it to the view model.
    std::shared_ptr<PelmoxDatabase> store =
        std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications);
};

TEST_F(HistoryLoadingTest, EachDistinctScaleIsQueriedOnceAndALoadInFlightIsNotRepeated) {
    storeSamples(3000, 60, 30);
    // The oldest date, today, seven days and the forecast samples: one step each.
    preload({Scale::today, Scale::today, Scale::sevenDays});
    // The repeated today scale adds nothing. Asking again for today alone, while it is in flight,
    // queues no step at all, not even the oldest date or the forecast samples.
    EXPECT_EQ(heldSteps(), 4u);
    preload({Scale::today});
    EXPECT_EQ(heldSteps(), 4u);
    preload({Scale::oneHour, Scale::sevenDays});
    // Three more: the oldest date, one hour and the forecast samples. Seven days is still in
    // flight and is left out.
    EXPECT_EQ(heldSteps(), 7u);

    finishLoads();
    // (3000 - 60) / 30 + 1 = 99 samples.
    EXPECT_EQ(timestamps(Scale::today).size(), 99u);
    EXPECT_EQ(timestamps(Scale::oneHour).front(), before(3000));
    EXPECT_EQ(viewModel->oldestHistoryDate.get(), before(3000));
    EXPECT_GT(viewModel->historicalCoverageCache.get().at(Scale::oneHour).collectedSeconds, 0);

    preload({Scale::today});  // done, so it loads again
    EXPECT_EQ(heldSteps(), 3u);
}

TEST_F(HistoryLoadingTest, NothingLoadsWhileHiddenOrWithoutAStore) {
    viewModel->uiVisible.set(false);
    preload({Scale::today});
    viewModel->loadProcessEnergyData(Scale::today);
    viewModel->loadAIEnergyData(Scale::today);
    EXPECT_EQ(heldSteps(), 0u);

    viewModel->uiVisible.set(true);
    viewModel->setDatabase(nullptr);
    preload({Scale::today});
    viewModel->loadProcessEnergyData(Scale::today);
    viewModel->loadBatteryEpoch();
    bool called = false;
    // The completion is dropped without a store rather than called with a zero, so a caller can't
    // count on being called back.
    viewModel->loadLifetimeComponentEnergy([&](double) { called = true; });
    EXPECT_EQ(heldSteps(), 0u);
    finishLoads();
    EXPECT_FALSE(called);
}

// The merge appends only those live samples that are later than the last fetched one. The fetch
// ends at 60 s before now, so the live reading of that same moment would be a duplicate and is
// left out, while the two later ones follow the 17 fetched samples.
TEST_F(HistoryLoadingTest, LiveSamplesNewerThanTheLastFetchedOneSurviveTheMerge) {
    storeSamples(540, 60, 30);
    preload({Scale::tenMinutes});
    // Readings that arrive while the load runs.
    viewModel->appendLiveSample(reading(before(60)), std::nullopt);  // as old as the last fetched
    viewModel->appendLiveSample(reading(now()), std::nullopt);
    viewModel->appendLiveSample(reading(*addingSeconds(now(), 2)), std::nullopt);
    finishLoads();

    const auto list = timestamps(Scale::tenMinutes);
    ASSERT_EQ(list.size(), 17u + 2u);
    EXPECT_EQ(list[0], before(540));
    EXPECT_EQ(list[16], before(60));
    EXPECT_EQ(list[17], now());
    EXPECT_EQ(list[18], *addingSeconds(now(), 2));
    // Other scales were not loaded: they keep their live samples.
    EXPECT_EQ(timestamps(Scale::oneHour).size(), 2u);
}

TEST_F(HistoryLoadingTest, AnEmptyFetchKeepsTheEarlierList) {
    preload({Scale::oneHour});
    finishLoads();
    // The load leaves an entry with an empty list, and a coverage entry beside it, so a loaded but
    // empty scale can be told from one that was not loaded.
    EXPECT_TRUE(timestamps(Scale::oneHour).empty());  // nothing before, nothing fetched
    EXPECT_EQ(viewModel->historicalCoverageCache.get().count(Scale::oneHour), 1u);

    viewModel->appendLiveSample(reading(now()), std::nullopt);
    preload({Scale::tenMinutes, Scale::oneHour});
    finishLoads();
    EXPECT_EQ(timestamps(Scale::tenMinutes), std::vector<WallTime>{now()});
    EXPECT_EQ(timestamps(Scale::oneHour), std::vector<WallTime>{now()});
    // The oldest date comes from the store alone here: the live sample in the lists does not set
    // it.
    EXPECT_FALSE(viewModel->oldestHistoryDate.get().has_value());
}

TEST_F(HistoryLoadingTest, ALoadFinishingAfterTheWindowsClosedOnlyClearsItselfAndTheOldestDate) {
    storeSamples(600, 60, 30);
    preload({Scale::today});
    viewModel->uiVisible.set(false);
    finishLoads();
    EXPECT_EQ(viewModel->oldestHistoryDate.get(), before(600));
    EXPECT_TRUE(viewModel->historicalCache.get().empty());
    EXPECT_TRUE(viewModel->historicalCoverageCache.get().empty());

    viewModel->uiVisible.set(true);
    preload({Scale::today});
    // Three steps show that today is no longer marked as in flight. Had the dropped result left
    // its mark, this scale could not be loaded again.
    EXPECT_EQ(heldSteps(), 3u);
}

TEST_F(HistoryLoadingTest, ResultsForAViewModelThatIsGoneAreDropped) {
    storeSamples(600, 60, 30);
    preload({Scale::today});
    viewModel->loadProcessEnergyData(Scale::today);
    viewModel->loadBatteryEpoch();
    // The three loads are still held at this point, so their results arrive after the object is
    // gone. There is nothing left to compare; the test passes by running to its end.
    viewModel.reset();
    finishLoads();  // must not touch the released view model
}

TEST_F(HistoryLoadingTest, EnergyLoadsMergeTheTrackersTailAndKeepOneLoadPerKey) {
    store->energy().insertProcessEnergy({energyRow("Safari", before(300), 2, 0.5),
                                energyRow("Safari", before(240), 3, 0.5),
                                energyRow("Mail", before(200), 1, 0.25)});
    store->energy().insertAIAgentEnergy({energyRow("claude-code", before(100), 4, 1)});
    store->sync([] {});
    // The store's last Safari row is 240 s old, so the tail's point of that time adds nothing. The
    // point 60 s ahead of the clock is left out too, as is Terminal's at 900 s, which lies outside
    // the ten minutes.
    processTail->set({
        {"Safari", {{before(240), 9.0}, {before(30), 4.0}, {*addingSeconds(now(), 60), 5.0}}},
        {"Terminal", {{before(900), 1.0}, {before(20), 1.5}}},
    });

    viewModel->loadProcessEnergyData(Scale::tenMinutes);
    viewModel->loadProcessEnergyData(Scale::tenMinutes);
    viewModel->loadAIEnergyData(Scale::tenMinutes);
    // One step for the processes and one for the agents. The second process load has the same
    // scale as the one in flight and is skipped, while the agents' load is tracked apart from it.
    EXPECT_EQ(heldSteps(), 2u);
    finishLoads();

    const EnergySeries series = viewModel->processEnergyCache.get().at(Scale::tenMinutes);
    ASSERT_EQ(series.count("Safari"), 1u);
    const auto& safari = series.at("Safari");
    // The two stored points at 300 and 240 s, then the tail's at 30 s.
    ASSERT_EQ(safari.size(), 3u);
    EXPECT_EQ(safari.back(), (EnergySeriesPoint{before(30), 4.0}));
    EXPECT_EQ(series.at("Terminal"), (std::vector<EnergySeriesPoint>{{before(20), 1.5}}));
    EXPECT_EQ(series.count("Mail"), 1u);
    const auto summaries = viewModel->processEnergySummaryCache.get().at(Scale::tenMinutes);
    EXPECT_DOUBLE_EQ(summaries.at("Safari").energyWh, 1.0);
    EXPECT_EQ(summaries.count("Terminal"), 0u);  // summaries are the store's alone
    EXPECT_DOUBLE_EQ(
        viewModel->aiEnergySummaryCache.get().at(Scale::tenMinutes).at("claude-code").energyWh, 1);

    viewModel->loadProcessEnergyData(Scale::tenMinutes);  // finished: loads again
    EXPECT_EQ(heldSteps(), 1u);
}

TEST_F(HistoryLoadingTest, BatteryEpochsLoadAndAReplacementOpensOne) {
    viewModel->markBatteryReplaced();  // no reading yet
    EXPECT_EQ(heldSteps(), 0u);

    PowerState state = reading(now());
    state.batterySerial = "F8Y123";
    // A design capacity of zero counts as unknown, so the epoch is expected to have no design
    // baseline instead of a baseline of 0.
    state.designCapacity_mAh = 0;
    viewModel->update(state, PowerMonitor::HistorySnapshot::empty, false);
    viewModel->markBatteryReplaced();
    finishLoads();
    const auto epoch = viewModel->batteryEpoch.get();
    ASSERT_TRUE(epoch.has_value());
    EXPECT_EQ(epoch->source, BatteryEpochSource::manual);
    EXPECT_EQ(epoch->serial, "F8Y123");
    EXPECT_EQ(epoch->baselineCycleCount, 100);
    EXPECT_FALSE(epoch->baselineDesign_mAh.has_value());

    // The replaced-battery notification reloads the store's current epoch on the main queue.
    viewModel->batteryEpoch.set(std::nullopt);
    notifications.post(pelmoxBatteryReplaced);
    // The pump delivers the notification, which queues the load; finishLoads() before it would
    // find nothing to run.
    mainQueue->pump();
    finishLoads();
    EXPECT_EQ(viewModel->batteryEpoch.get(), epoch);
}

TEST_F(HistoryLoadingTest, LifetimeEnergyReachesTheCompletionEvenAfterTheViewModelIsGone) {
    storeSamples(600, 0, 30);
    std::optional<double> received;
    viewModel->loadLifetimeComponentEnergy([&](double wattHours) { received = wattHours; });
    finishLoads();
    ASSERT_TRUE(received.has_value());
    // 21 samples 30 s apart span 600 s, so 8 W gives 8 * 600 / 3600 = 1.333 Wh.
    EXPECT_NEAR(*received, 8.0 * 600 / 3600, 1e-9);
    EXPECT_EQ(viewModel->lifetimeEnergy_Wh(), received);

    received.reset();
    viewModel->loadLifetimeComponentEnergy([&](double wattHours) { received = wattHours; });
    viewModel.reset();
    finishLoads();
    EXPECT_TRUE(received.has_value());
}

TEST_F(HistoryLoadingTest, ADayOfHistoryCountsFromTheOldestKnownSample) {
    EXPECT_FALSE(viewModel->hasDayOfHistory());
    // One second short of 86,400. Nothing was loaded from the store, so the age comes from the
    // live sample, and moving the clock on by one second completes the day.
    viewModel->appendLiveSample(reading(before(86'399)), std::nullopt);
    EXPECT_FALSE(viewModel->hasDayOfHistory());  // from the seven-day list
    clock->setWallTime(*addingSeconds(now(), 1));
    EXPECT_TRUE(viewModel->hasDayOfHistory());
}

// The view model's own loader queue, on a real thread.
TEST_F(HistoryLoadingTest, LoadsRunOnTheViewModelsOwnQueue) {
    storeSamples(600, 60, 30);
    // The environment names no loader queue, which makes the view model use its own. Results still
    // come back through the main queue, so the wait below is given that queue.
    PowerViewModel::Environment environment;
    environment.clock = clock;
    environment.mainQueue = mainQueue;
    environment.notifications = &notifications;
    PowerViewModel threaded(settings, std::move(environment));
    threaded.setDatabase(store);
    threaded.uiVisible.set(true);
    threaded.preloadHistoricalData(std::array{Scale::oneHour});
    threaded.loadProcessEnergyData(Scale::oneHour);
    ASSERT_TRUE(test::eventually(*mainQueue, [&] {
        return !threaded.processEnergyCache.get().empty() && !threaded.historicalCache.get().empty();
    })) << "both loads came back";
    EXPECT_EQ(threaded.historicalCache.get().at(Scale::oneHour).size(), 19u);
    // No energy rows were stored, yet the finished load leaves an entry for the scale. The wait
    // above relies on this to see that the load came back.
    EXPECT_EQ(threaded.processEnergyCache.get().count(Scale::oneHour), 1u);
}

}  // namespace
}  // namespace pelmox
