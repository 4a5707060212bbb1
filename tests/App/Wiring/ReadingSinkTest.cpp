/*
 * Checks what happens to a power reading on its way to the view model: which side data is
 * refreshed, on which runner, how often, and when results become visible. The sources are stubs
 * that count their calls, and background work waits in manual runners until a test runs it.
 * Results return through a pumped main queue, and time moves only when the virtual clock is
 * advanced. A test sets its switches, calls makeSink, delivers readings, then runs runners and
 * queue in the order it wants to examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "App/Wiring/ReadingSink.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/Paths.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Background work waits here until the test runs it, as a busy global queue would.
struct ManualRunner {
    std::deque<std::function<void()>> pending;
    void runAll() {
        // The queue is checked again after each job, so work queued by a job runs too. The job is
        // taken off before it is called, which leaves the deque free to grow meanwhile.
        while (!pending.empty()) {
            auto work = std::move(pending.front());
            pending.pop_front();
            work();
        }
    }
    // The returned function keeps a pointer to this runner, so the runner must stay in place for
    // as long as the sink may use it.
    ReadingSink::Runner runner() {
        return [this](std::function<void()> work) { pending.push_back(std::move(work)); };
    }
};

class ReadingSinkTest : public ::testing::Test {
  protected:
    ReadingSinkTest() {
        PowerViewModel::Environment environment;
        environment.clock = clock;
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        // Steps are counted when they are handed over, not when they run, so the count shows that
        // a history load was started.
        environment.background = [this](std::function<void()> step) {
            ++historyLoadSteps;
            historyLoads.pending.push_back(std::move(step));
        };
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
        viewModel->setDatabase(
            std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications));
    }

    // The sandbox, sideReadsTogether and devicesWithNextPoll are read once here and must be set
    // beforehand. usbCount, sessionCount and cardVisible are read on each call, so a test may
    // change them between readings.
    void makeSink() {
        ReadingSink::Sources sources;
        sources.usbDevices = [this] { ++calls.usb; return std::vector<USBDevice>(usbCount); };
        sources.wirelessDevices = [this] { ++calls.wireless; return std::vector<WirelessDevice>(2); };
        sources.recentSessions = [this](int limit) {
            ++calls.sessions;
            // Honours the limit the sink asks for, so a test sees sessionCount records only while
            // that is within the limit.
            return std::vector<SessionRecord>(static_cast<std::size_t>(std::min(limit, sessionCount)));
        };
        sources.calendarPrediction = [this](double pct, double rate) -> std::optional<CalendarPrediction> {
            ++calls.calendar;
            lastDrainRate = rate;
            // A rate of 0 stands for no usable drain, and the stub then gives no prediction. That
            // lets a test see an earlier prediction replaced by nothing.
            if (rate <= 0) return std::nullopt;
            return CalendarPrediction{"Flight", clock->now(), pct - rate};
        };
        sources.carbonGrams = [this](CarbonRegion, WallTime) { ++calls.carbon; return 42.0; };
        sources.habitScore = [this] { ++calls.habit; return HabitScoring::Result{"B+", {}}; };
        sources.recordHabitGrade = [](const HabitGradeSnapshot& snapshot) {
            return std::vector<HabitGradeSnapshot>{snapshot};
        };
        ReadingSink::Environment environment;
        environment.viewModel = viewModel.get();
        environment.settings = &settings;
        environment.sandbox = sandbox;
        environment.mainQueue = mainQueue;
        environment.clock = clock;
        environment.userInitiated = userInitiated.runner();
        environment.utility = utility.runner();
        // Left unset unless the test asks for them, so the default fixture exercises the path
        // where devices and sessions use the ordinary runners.
        if (sideReadsTogether) environment.sideReads = sideReads.runner();
        if (devicesWithNextPoll) environment.withNextPoll = nextPoll.runner();
        environment.componentCardVisible = [this] { return cardVisible; };
        environment.pollQueue = pollQueue.runner();
        environment.evaluateRules = [this](const PowerState&) { ++calls.rules; };
        sink = ReadingSink::create(std::move(sources), std::move(environment), {});
    }

    PowerState reading() const {
        PowerState state;
        state.timestamp = clock->now();
        // Negative watts mean discharge. The -7 comes back as the text "-7W", and 5000 mAh at 12 V
        // gives the 60 Wh that the drain rates are measured against.
        state.smoothedWattage = -7;
        state.batteryPercentage = 64;
        state.maxCapacity_mAh = 5000;
        state.voltage_mV = 12000;
        return state;
    }

    // One reading, its background work and everything it queued on the main queue.
    void deliverAndSettle(const PowerMonitor::HistorySnapshot& snapshot = {}) {
        sink->deliver(reading(), snapshot);
        userInitiated.runAll();
        utility.runAll();
        sideReads.runAll();
        mainQueue->pump();
        // The first pump runs the view model's update, which may start history loads; their
        // results need the second pump. The nextPoll and pollQueue runners are left alone, so a
        // test that uses them runs them itself.
        historyLoads.runAll();
        mainQueue->pump();
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SandboxConfig> sandbox = std::make_shared<SandboxConfig>();
    NotificationCenter notifications;
    ManualRunner userInitiated, utility, sideReads, pollQueue, nextPoll, historyLoads;
    bool sideReadsTogether = false;
    bool devicesWithNextPoll = false;
    std::size_t usbCount = 1;
    int sessionCount = 3;
    bool cardVisible = false;
    int historyLoadSteps = 0;
    // Starts at a value that no drain rate takes, so an untouched field cannot pass for a rate.
    double lastDrainRate = -1;
    struct {
        int usb = 0, wireless = 0, sessions = 0, calendar = 0, carbon = 0, habit = 0, rules = 0;
    } calls;
    std::unique_ptr<PowerViewModel> viewModel;
    std::shared_ptr<ReadingSink> sink;
};

// Builds values and timestamps of equal length, one second apart. The sign of the watts decides
// whether the series drains or charges.
PowerMonitor::HistorySnapshot draining(std::size_t count, double watts) {
    PowerMonitor::HistorySnapshot snapshot;
    for (std::size_t i = 0; i < count; ++i) {
        snapshot.wattageValues.push_back(watts);
        snapshot.wattageTimestamps.push_back(WallTime{} + std::chrono::seconds(i));
    }
    return snapshot;
}

TEST_F(ReadingSinkTest, ReadingsTwoSecondsApartRefreshDevicesEveryThreeAndSessionsEveryTenSeconds) {
    makeSink();
    std::vector<int> usbAt, sessionsAt;
    for (int second = 0; second <= 20; second += 2) {
        // The counters are compared before and after each reading, so the lists hold the seconds
        // at which a refresh really ran.
        const int usbBefore = calls.usb, sessionsBefore = calls.sessions;
        deliverAndSettle();
        if (calls.usb > usbBefore) usbAt.push_back(second);
        if (calls.sessions > sessionsBefore) sessionsAt.push_back(second);
        clock->advance(2s);
    }
    // Refreshes happen only when a reading arrives. At second 2 the three seconds are not over, so
    // the devices wait for second 4, and the same repeats from there. The ten seconds for sessions
    // fall exactly on a reading.
    EXPECT_EQ(usbAt, (std::vector<int>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(sessionsAt, (std::vector<int>{0, 10, 20}));
    // Rules run with each reading: seconds 0 to 20 in steps of 2 make 11.
    EXPECT_EQ(calls.rules, 11);
    EXPECT_EQ(calls.habit, 1) << "on by default, due once an hour";
    EXPECT_EQ(calls.carbon, 0) << "off by default";
    EXPECT_EQ(calls.calendar, 0) << "off by default";
}

TEST_F(ReadingSinkTest, ARefreshResultReachesTheViewModelFromALaterReadingOn) {
    settings.settings.modify([](PelmoxSettings& s) { s.showCarbonFootprint = true; });
    makeSink();
    sink->deliver(reading(), {});
    mainQueue->pump();  // the update runs before the background work has finished
    // The reading did not wait for its refreshes; their results exist only once the runners and
    // another pump have run.
    EXPECT_TRUE(sink->sideData().usbDevices.empty());
    userInitiated.runAll();
    utility.runAll();
    mainQueue->pump();
    EXPECT_EQ(sink->sideData().usbDevices.size(), 1u);
    EXPECT_EQ(sink->sideData().wirelessDevices.size(), 2u);
    EXPECT_EQ(sink->sideData().sessions.size(), 3u);
    EXPECT_EQ(sink->sideData().carbonFootprintGrams, 42.0);
    ASSERT_TRUE(sink->sideData().habitScore);
    EXPECT_EQ(sink->sideData().habitScore->grade, "B+");
    EXPECT_EQ(sink->sideData().habitScoreHistory.size(), 1u);
}

// What one reading's device and session refreshes store back on the main queue: each one only
// when it found something other than it stored last time, so an unchanged one does not wake the
// main thread.
TEST_F(ReadingSinkTest, ARefreshStoresOnlyWhatChanged) {
    makeSink();
    // The stores field leaves out the view model's own update, which is added in the check. The
    // first step therefore pumps 4 jobs: the update, devices, sessions and habit grade. The later
    // steps stay within the hour, so the grade adds nothing to them.
    struct Step {
        const char* name;
        std::size_t usbCount;
        int sessionCount;
        std::size_t stores;
    } steps[] = {
        {"the first reading stores both, and the habit grade", 1, 3, 3},
        {"nothing changed", 1, 3, 0},
        {"a device more", 2, 3, 1},
        {"a session less", 2, 2, 1},
        {"both changed", 1, 3, 2},
        {"nothing changed again", 1, 3, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        usbCount = step.usbCount;
        sessionCount = step.sessionCount;
        // Delivered by hand because deliverAndSettle would discard the number that pump returns.
        sink->deliver(reading(), {});
        userInitiated.runAll();
        utility.runAll();
        EXPECT_EQ(mainQueue->pump(), step.stores + 1) << "the view model's update and the stores";
        EXPECT_EQ(sink->sideData().usbDevices.size(), step.usbCount);
        EXPECT_EQ(sink->sideData().sessions.size(), static_cast<std::size_t>(step.sessionCount));
        clock->advance(10s);  // both due again
    }
}

TEST_F(ReadingSinkTest, TheDevicesFetchedAfterTheSandboxAreStoredEvenWhenAsBefore) {
    makeSink();
    deliverAndSettle();
    ASSERT_EQ(sink->sideData().usbDevices.size(), 1u);
    sandbox->update([](SandboxConfig::Values& values) { values.enabled = true; });
    clock->advance(10s);
    deliverAndSettle();
    const auto simulated = sandbox->values().simulatedUSBDevices();
    // Guards the test itself: with lists of equal size, the checks below could not tell the
    // simulated devices from the machine's own.
    ASSERT_NE(simulated.size(), 1u);
    EXPECT_EQ(sink->sideData().usbDevices.size(), simulated.size());
    // The machine's devices are the same as at the first reading. If the comparison looked only at
    // the last real fetch, nothing would be stored and the simulated list would stay.
    sandbox->update([](SandboxConfig::Values& values) { values.enabled = false; });
    clock->advance(10s);
    deliverAndSettle();
    EXPECT_EQ(sink->sideData().usbDevices.size(), 1u) << "the machine's own devices again";
    EXPECT_EQ(sink->sideData().wirelessDevices.size(), 2u);
}

TEST_F(ReadingSinkTest, DevicesAndSessionsAreReadTogetherOnTheSideReadsRunnerWhenGivenOne) {
    sideReadsTogether = true;
    makeSink();
    sink->deliver(reading(), {});
    // Both ordinary runners are emptied first, to show that neither of them carries the reads when
    // a shared runner is given.
    userInitiated.runAll();
    utility.runAll();
    EXPECT_EQ(calls.usb, 0);
    EXPECT_EQ(calls.sessions, 0);
    EXPECT_EQ(sideReads.pending.size(), 1u) << "one job, so one wake-up serves both";
    sideReads.runAll();
    EXPECT_EQ(calls.usb, 1);
    EXPECT_EQ(calls.sessions, 1);
    mainQueue->pump();
    EXPECT_EQ(sink->sideData().usbDevices.size(), 1u);
    EXPECT_EQ(sink->sideData().sessions.size(), 3u);
}

// The devices wait for the monitor's next poll, the sessions go as before; what that poll's
// device read stores comes before the reading it delivers, whose update shows it.
TEST_F(ReadingSinkTest, DevicesGoWithTheNextPollWhenGivenItAndReachItsReading) {
    sideReadsTogether = true;
    devicesWithNextPoll = true;
    makeSink();
    sink->deliver(reading(), {});
    // The nextPoll runner is deliberately not run here, so the device read stays pending while the
    // sessions complete.
    userInitiated.runAll();
    sideReads.runAll();
    mainQueue->pump();
    EXPECT_EQ(calls.sessions, 1);
    EXPECT_EQ(calls.usb, 0) << "no runner woke for the devices";
    ASSERT_EQ(nextPoll.pending.size(), 1u);
    EXPECT_TRUE(viewModel->displayState.get().usbDevices.empty());

    clock->advance(2s);
    // Run before the reading is delivered, so the device store is queued ahead of the view model's
    // update. One pump then handles both, and that same update already shows the devices.
    nextPoll.runAll();  // the next poll: its work first, then its reading
    EXPECT_EQ(calls.usb, 1);
    sink->deliver(reading(), {});
    mainQueue->pump();
    EXPECT_EQ(viewModel->displayState.get().usbDevices.size(), 1u);
    EXPECT_EQ(viewModel->displayState.get().wirelessDevices.size(), 2u);
    EXPECT_TRUE(nextPoll.pending.empty()) << "not due again 2 s on";
}

// The rate is a percentage of the full charge per hour: -6 W against 60 Wh gives 10. Charging and
// level series give 0, and so does zero capacity, where there would be 0 Wh to divide by. Nine
// pairs are one short of the minimum.
TEST_F(ReadingSinkTest, DrainRate) {
    PowerState state = reading();  // 5000 mAh at 12 V: 60 Wh
    struct Case {
        const char* name;
        PowerMonitor::HistorySnapshot snapshot;
        std::int64_t capacity_mAh;
        double expected;
    } cases[] = {
        {"fewer than 10 pairs", draining(9, -6), 5000, 0},
        {"ten draining pairs", draining(10, -6), 5000, 10},
        {"charging", draining(30, 4), 5000, 0},
        {"level", draining(30, 0), 5000, 0},
        {"zero capacity", draining(30, -6), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.maxCapacity_mAh = c.capacity_mAh;
        EXPECT_DOUBLE_EQ(ReadingSink::drainRatePerHour(c.snapshot, state), c.expected);
    }
    // Only the last 20 samples count; unpaired values are ignored.
    auto mixed = draining(40, 3);
    for (std::size_t i = 20; i < 40; ++i) mixed.wattageValues[i] = -12;
    // This value has no timestamp to go with it.
    mixed.wattageValues.push_back(50);
    state.maxCapacity_mAh = 5000;
    // The last 20 paired samples average -12 W, and 12 / 60 is 20 percent an hour. Averaging all
    // 40 pairs would give -4.5 W and so 7.5, which makes a wrong window show up.
    EXPECT_DOUBLE_EQ(ReadingSink::drainRatePerHour(mixed, state), 20);
}

TEST_F(ReadingSinkTest, TheSandboxFeedsItsPresetWithoutRuleEvaluation) {
    // The sandbox is switched on before the sink is made, so the first reading is already
    // simulated.
    sandbox->update([](SandboxConfig::Values& values) {
        values.enabled = true;
        values.systemLoad = SandboxLoadPreset::heavy;
        values.thermalState = SandboxThermalState::serious;
    });
    makeSink();
    deliverAndSettle();
    EXPECT_EQ(calls.rules, 0);
    EXPECT_EQ(calls.usb, 0) << "the simulated device list instead";
    EXPECT_TRUE(sink->sideData().wirelessDevices.empty());
    const auto seen = viewModel->currentState.get();
    // The delivered reading sets no component power, so the watts checked below can only come from
    // the preset.
    ASSERT_TRUE(seen && seen->componentPower);
    const ComponentPower& power = *seen->componentPower;
    EXPECT_EQ((std::vector<double>{power.ecpuWatts, power.pcpuWatts, power.gpuWatts,
                                   power.aneWatts, power.dramWatts}),
              (std::vector<double>{4.0, 10.0, 14.0, 1.0, 6.0}));
    EXPECT_TRUE(power.cpuAndMemoryAvailable);
    // The thermal state is replaced along with the power figures.
    EXPECT_EQ(seen->thermalState, ThermalState::serious);
}

TEST_F(ReadingSinkTest, HiddenCardGetsTheDisplayStateButNoHistory) {
    makeSink();
    // The snapshot does hold a sample, so an empty sparkline means it was held back and not that
    // there was nothing to draw.
    auto series = draining(1, -7);
    deliverAndSettle(series);
    EXPECT_EQ(viewModel->displayState.get().wattageText, "-7W");
    EXPECT_TRUE(viewModel->displayState.get().sparklineData.empty());
    EXPECT_TRUE(viewModel->historicalCache.get().empty());
    EXPECT_EQ(historyLoadSteps, 0);
}

TEST_F(ReadingSinkTest, VisibleCardGetsSeriesLiveSamplesAndAHistoryReloadEveryMinute) {
    makeSink();
    // The view model is told that the UI is visible while the card callback still answers no. The
    // missing reload shows that the callback decides.
    viewModel->uiVisible.set(true);
    deliverAndSettle();  // hidden: no reload and the minute does not start
    EXPECT_EQ(historyLoadSteps, 0);
    cardVisible = true;
    auto series = draining(1, -7);
    deliverAndSettle(series);
    EXPECT_EQ(historyLoadSteps, 3) << "reloaded at once: the oldest date, the scale, the forecast samples";
    EXPECT_EQ(viewModel->displayState.get().sparklineData.size(), 1u);
    EXPECT_EQ(viewModel->historicalCache.get().size(), 6u);
    // One second short of the minute, so no reload yet. The next second reaches exactly 60, which
    // is enough, and the count goes from 3 to 6.
    clock->advance(59s);
    deliverAndSettle(series);
    EXPECT_EQ(historyLoadSteps, 3);
    clock->advance(1s);
    deliverAndSettle(series);
    EXPECT_EQ(historyLoadSteps, 6);
}

TEST_F(ReadingSinkTest, SwitchingSideDataReactsAtOnce) {
    makeSink();
    // From here the sink reacts to a settings change itself; the other tests rely on readings
    // alone.
    sink->followSettings();
    deliverAndSettle();
    // Remembered because the first reading has already computed the grade, and the switch below
    // must not compute it again.
    const int habitCalls = calls.habit;
    settings.settings.modify([](PelmoxSettings& s) { s.showCarbonFootprint = true; });
    // Only the utility runner and the main queue run here, with no new reading, so the figure must
    // come from the change of setting.
    utility.runAll();
    mainQueue->pump();
    EXPECT_EQ(sink->sideData().carbonFootprintGrams, 42.0) << "filled without waiting for a reading";
    EXPECT_EQ(calls.habit, habitCalls) << "a cached grade is not recomputed";
    settings.settings.modify([](PelmoxSettings& s) { s.showCarbonFootprint = false; });
    // No pump comes before this check: the figure is cleared inside the modify call.
    EXPECT_FALSE(sink->sideData().carbonFootprintGrams) << "emptied at once";

    // The calendar prediction, due every 5 minutes, comes with the next reading once switched on.
    settings.settings.modify([](PelmoxSettings& s) { s.calendarPredictionEnabled = true; });
    clock->advance(2s);
    // Twelve pairs are enough for a rate, and -6 W against 60 Wh gives the 10 checked below.
    deliverAndSettle(draining(12, -6));
    EXPECT_EQ(calls.calendar, 1);
    EXPECT_DOUBLE_EQ(lastDrainRate, 10);
    // Switching off queues a clear on the poll queue. Until that runs, the last prediction still
    // counts towards the 5 minutes, so switching on again does not make it due.
    settings.settings.modify([](PelmoxSettings& s) { s.calendarPredictionEnabled = false; });
    settings.settings.modify([](PelmoxSettings& s) { s.calendarPredictionEnabled = true; });
    clock->advance(2s);
    deliverAndSettle();
    EXPECT_EQ(calls.calendar, 1) << "the clear waits on the poll queue";
    // With the clear carried out the prediction is due at once, although only seconds have passed
    // since the last one.
    pollQueue.runAll();
    mainQueue->pump();
    clock->advance(2s);
    // Three pairs are below the minimum of 10, so the rate is 0 and the source returns nothing.
    // The source is still asked, which is why the count rises to 2.
    deliverAndSettle(draining(3, -6));
    EXPECT_EQ(calls.calendar, 2);
    EXPECT_FALSE(sink->sideData().calendarPrediction) << "too few samples: no prediction";

    // Turned on and off again before the figure came: it stays empty.
    settings.settings.modify([](PelmoxSettings& s) { s.showCarbonFootprint = true; });
    settings.settings.modify([](PelmoxSettings& s) { s.showCarbonFootprint = false; });
    // The job queued by switching on may still run after the switch is off again; its result must
    // not bring the figure back.
    utility.runAll();
    mainQueue->pump();
    EXPECT_FALSE(sink->sideData().carbonFootprintGrams);

    // An unrelated setting changes nothing.
    const int carbonCalls = calls.carbon;
    // The carbon figure is off at this point, and a change to another field must not start a
    // computation.
    settings.settings.modify([](PelmoxSettings& s) { s.pollingInterval = 3; });
    EXPECT_EQ(calls.carbon, carbonCalls);
}

// Turning the habit grade or the carbon figure on reads the history (every sample of the day for
// the carbon figure): that happens on the utility runner, and the main thread, where the switch
// was turned, never waits for it.
TEST_F(ReadingSinkTest, TurningSideDataOnNeverReadsTheHistoryOnTheMainThread) {
    // The grade is on by default, so it is turned off before the sink exists. Otherwise turning it
    // on below would be no change, and nothing would be queued.
    settings.settings.modify([](PelmoxSettings& s) { s.showHabitScore = false; });
    makeSink();
    sink->followSettings();
    settings.settings.modify([](PelmoxSettings& s) {
        s.showHabitScore = true;
        s.showCarbonFootprint = true;
    });
    EXPECT_EQ(calls.habit, 0) << "not computed in the switch's own call";
    EXPECT_EQ(calls.carbon, 0) << "not computed in the switch's own call";
    // One job for the grade and one for the carbon figure, even though both were switched on in a
    // single modify.
    EXPECT_EQ(utility.pending.size(), 2u);
    utility.runAll();
    // The utility jobs have computed the figures, but they reach the side data only through the
    // main queue.
    mainQueue->pump();
    EXPECT_EQ(calls.habit, 1);
    EXPECT_EQ(calls.carbon, 1);
    EXPECT_EQ(sink->sideData().carbonFootprintGrams, 42.0);
    ASSERT_TRUE(sink->sideData().habitScore);
    EXPECT_EQ(sink->sideData().habitScore->grade, "B+");
}

}  // namespace
}  // namespace pelmox
