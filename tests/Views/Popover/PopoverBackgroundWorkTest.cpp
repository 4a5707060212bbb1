/*
 * Tests the loads that the popover hands to the background: the energy refresh every five seconds
 * and the reading of the capacity log. The fixture holds this work back and uses a virtual clock,
 * so a test can look at the state between a request and its answer. Time moves with
 * clock->advance(), pumpTicks() delivers the ticks, and the held work runs when finishLoads() or
 * background->runAll() is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Platform/Files/Paths.h"
#include "PopoverContentViewFixture.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The store is real; the view model's own history steps and the popover's store reads are held.
class PopoverBackgroundWorkTest : public PopoverContentViewTest {
  protected:
    PopoverBackgroundWorkTest() {
        viewModel->setDatabase(store);
        // popoverVisible is left alone here, because the tests switch it on themselves to see the
        // timer start.
        viewModel->uiVisible.set(true);
    }

    std::shared_ptr<PelmoxDatabase> store =
        std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications);
};

TEST_F(PopoverBackgroundWorkTest, EnergyLoadsEveryFiveSecondsOnlyWhileShownAndFollowTheScale) {
    makeView();
    finishLoads();
    EXPECT_EQ(view->processEnergyRefreshScale(), std::nullopt) << "not visible yet: no timer";

    viewModel->popoverVisible.set(true);
    EXPECT_EQ(view->processEnergyRefreshScale(), HistoryTimeScale::tenMinutes);
    EXPECT_GE(heldSteps(), 3u) << "the window's history and a load of each energy kind";
    finishLoads();
    EXPECT_TRUE(viewModel->processEnergyCache.get().contains(HistoryTimeScale::tenMinutes));
    EXPECT_TRUE(viewModel->aiEnergyCache.get().contains(HistoryTimeScale::tenMinutes));
    EXPECT_TRUE(viewModel->historicalCoverageCache.get().contains(HistoryTimeScale::tenMinutes));

    clock->advance(5s);
    // Advancing the clock only makes the tick due. It takes effect when the main queue is pumped,
    // and then queues the two loads.
    pumpTicks();
    EXPECT_EQ(heldSteps(), 2u) << "a load of each kind at the tick";
    finishLoads();

    // A new window replaces the timer.
    settings.settings.modify([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    EXPECT_EQ(view->processEnergyRefreshScale(), HistoryTimeScale::oneHour);
    finishLoads();
    EXPECT_FALSE(viewModel->processEnergyCache.get().empty());
    EXPECT_TRUE(viewModel->processEnergyCache.get().contains(HistoryTimeScale::oneHour));

    // The settings face stops the ticks; coming back starts them again.
    view->openSettings(std::nullopt);
    EXPECT_EQ(view->processEnergyRefreshScale(), std::nullopt);
    // Ten seconds is twice the interval, so an empty queue means the timer has stopped and not
    // that a tick is still to come.
    clock->advance(10s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 0u);
    view->closeSettings();
    EXPECT_EQ(view->processEnergyRefreshScale(), HistoryTimeScale::oneHour);
    finishLoads();

    viewModel->popoverVisible.set(false);
    EXPECT_EQ(view->processEnergyRefreshScale(), std::nullopt);
    clock->advance(10s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 0u);
}

TEST_F(PopoverBackgroundWorkTest, ATickAfterTheViewModelIsGoneDoesNothing) {
    viewModel->popoverVisible.set(true);
    makeView();
    finishLoads();
    pumpTicks();
    // The view outlives its view model from here on, and the tick that falls due five seconds
    // later must find nothing to do.
    viewModel.reset();
    clock->advance(5s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 0u);
}

TEST_F(PopoverBackgroundWorkTest, TheCapacityLogLoadsOnceOffTheMainThread) {
    CapacityLogEntry entry;
    entry.timestamp = at(3600);
    entry.nominalCapacity_mAh = 4000;
    entry.designCapacity_mAh = 5000;
    entry.cycleCount = 10;
    store->dailyMetrics().insertCapacityLog(entry);
    // The entry has to be in the store before the view is made, because the view asks for the log
    // straight away.
    store->sync([] {});

    makeView();
    // Counts reads handed over, not reads finished: it is 1 already while the log is still empty.
    EXPECT_EQ(background->runs, 1);
    EXPECT_TRUE(view->state().capacityLog.empty()) << "not on the main thread";
    // The answer takes two steps: the read runs in the background, and its result reaches the
    // view's state when the main queue is pumped.
    background->runAll();
    mainQueue->pump();
    ASSERT_EQ(view->state().capacityLog.size(), 1u);
    EXPECT_EQ(view->state().capacityLog.front().nominalCapacity_mAh, 4000);

    // Closing and reopening the settings runs the appear work again: the log is there already.
    view->openSettings(std::nullopt);
    view->closeSettings();
    EXPECT_EQ(background->runs, 1);
}

TEST_F(PopoverBackgroundWorkTest, AnEmptyLogIsAskedForAgainAndALateAnswerFindsNoView) {
    makeView();
    background->runAll();
    mainQueue->pump();
    EXPECT_TRUE(view->state().capacityLog.empty());
    view->openSettings(std::nullopt);
    view->closeSettings();
    EXPECT_EQ(background->runs, 2) << "an empty log is loaded again";

    // The view goes before the store answers: the answer is dropped.
    view.reset();
    background->runAll();
    mainQueue->pump();
}

TEST_F(PopoverContentViewTest, WithoutAStoreNothingIsLoaded) {
    // The plain fixture sets no database, so even a visible popover must queue neither a log read
    // nor an energy load.
    viewModel->popoverVisible.set(true);
    makeView();
    EXPECT_EQ(background->runs, 0);
    EXPECT_EQ(heldSteps(), 0u);
}

}  // namespace
}  // namespace pelmox
