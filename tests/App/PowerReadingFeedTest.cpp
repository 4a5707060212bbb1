/*
 * Checks what PowerReadingFeed passes to a real PowerViewModel while the windows are hidden and
 * while they are visible. View model and feed share one virtual clock, so time moves when a test
 * advances it, and the background executor counts work instead of running it. Each test calls
 * preloadAtLaunch, hands a reading and a series to deliver, then looks at the view model's
 * published values and at the count of loads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/PowerReadingFeed.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/PumpedMainQueue.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualClock.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel.h"

namespace pelmox {
namespace {

class PowerReadingFeedTest : public ::testing::Test {
  protected:
    PowerReadingFeedTest() {
        PowerViewModel::Environment environment;
        environment.clock = clock;
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        // The work is dropped after counting, so loadSteps tells how many loads were asked for and
        // no result of one can change the caches under test.
        environment.background = [this](std::function<void()>) { ++loadSteps; };
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
        viewModel->setDatabase(
            std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications));
        feed = std::make_unique<PowerReadingFeed>(*viewModel, clock);
    }

    PowerState reading() const {
        PowerState state;
        state.timestamp = clock->now();
        state.smoothedWattage = -7;
        state.batteryPercentage = 64;
        return state;
    }

    // Declaration order matters: the feed is built on the view model, and the view model on
    // settings, notifications and the folder's database. Destruction runs in reverse, so each user
    // goes before what it uses.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter notifications;
    int loadSteps = 0;
    std::unique_ptr<PowerViewModel> viewModel;
    std::unique_ptr<PowerReadingFeed> feed;
};

TEST_F(PowerReadingFeedTest, HiddenWindowsGetTheDisplayStateButNoHistory) {
    feed->preloadAtLaunch();
    PowerMonitor::HistorySnapshot series;
    series.wattageValues = {-7};
    series.wattageTimestamps = {clock->now()};
    feed->deliver(reading(), series);
    EXPECT_EQ(viewModel->displayState.get().wattageText, "-7W");
    EXPECT_TRUE(viewModel->displayState.get().sparklineData.empty());
    EXPECT_TRUE(viewModel->historicalCache.get().empty());
    EXPECT_EQ(loadSteps, 0);
}

TEST_F(PowerReadingFeedTest, VisibleWindowsGetSeriesLiveSamplesAndARefreshEveryMinute) {
    feed->preloadAtLaunch();  // hidden at launch: nothing loads, but the minute starts
    viewModel->uiVisible.set(true);
    PowerMonitor::HistorySnapshot series;
    series.wattageValues = {-7};
    series.wattageTimestamps = {clock->now()};
    feed->deliver(reading(), series);
    EXPECT_EQ(loadSteps, 0);
    EXPECT_EQ(viewModel->displayState.get().sparklineData.size(), 1u);
    EXPECT_EQ(viewModel->historicalCache.get().size(), 6u);

    // The clock has stood still since the preload, so this is second 59 of its minute and nothing
    // is due. One more second makes exactly 60, which already counts as due.
    clock->advance(std::chrono::seconds(59));
    feed->deliver(reading(), series);
    EXPECT_EQ(loadSteps, 0);
    clock->advance(std::chrono::seconds(1));
    feed->deliver(reading(), series);
    EXPECT_EQ(loadSteps, 3);  // the oldest date, the settings' scale and the forecast samples
}

}  // namespace
}  // namespace pelmox
