/*
 * Checks what happens around sleep, wake, a change of focus and quitting. Going to sleep flushes
 * and stops the services at once; waking records the sleep in the history database and resumes the
 * services two seconds later, unless another sleep comes first. The fixture writes the service
 * calls to one list, so their order across services can be compared, and moves virtual time by
 * hand. The last two tests go further, driving the coordinator from a simulated Mac's sleep flag
 * and joining it to the real pruning schedule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/SleepWakeCoordinator.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Desktop/WorkspaceSleepNotifier.h"
#include "Platform/Files/Paths.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/LifecycleTestSupport.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// The coordinator over a real history database, with every other service recorded as an event.
class SleepWakeCoordinatorTest : public ::testing::Test {
protected:
    SleepWakeCoordinatorTest() {
        SleepWakeCoordinator::Environment env;
        env.clock = main.clock;
        env.mainQueue = main.mainQueue;
        env.database = database;
        env.flushEnergy = record("flush energy");
        env.flushSettings = record("flush settings");
        env.stopMonitor = record("stop monitor");
        env.resumeMonitor = record("resume monitor");
        env.stopMCPServer = record("stop MCP");
        env.updateMCPServerState = record("update MCP");
        env.runDailyDatabaseMaintenanceIfNeeded = [this](WallTime now) {
            events.push_back("maintenance");
            // Kept so that a test can tell the time of the resume from the time of the wake two
            // seconds earlier.
            maintenanceTimes.push_back(now);
        };
        env.invalidateMaintenanceTimer = record("invalidate timer");
        env.updatePollingState = record("polling state");
        coordinator = std::make_shared<SleepWakeCoordinator>(std::move(env));
    }

    std::function<void()> record(std::string event) {
        // Captures the name by value, because the parameter is gone by the time the callback runs.
        return [this, event] { events.push_back(event); };
    }

    // Covers 0:00 to 23:00 of the test day, which starts at 10:00; a sleep outside that span would
    // not be found.
    std::vector<CollectionIntervalRecord> sleepRecords() {
        return database->coverage().queryCollectionIntervals(test::at(0), test::at(23));
    }

    test::TempDir dir;
    NotificationCenter notifications;
    test::VirtualMain main;
    // Declared after the folder and the notification center it uses, so it is destroyed before
    // them.
    std::shared_ptr<PelmoxDatabase> database =
        std::make_shared<PelmoxDatabase>(Paths::underRoot(dir.path()), notifications);
    Events events;
    std::vector<WallTime> maintenanceTimes;
    std::shared_ptr<SleepWakeCoordinator> coordinator;
};

// What one resume does, in order. The first wake has to produce exactly this list.
const Events resumed{"resume monitor", "update MCP", "maintenance"};

TEST_F(SleepWakeCoordinatorTest, ASleepFromTenToTenFortyFiveIsRecordedAndSamplingResumesTwoSecondsAfterWake) {
    coordinator->handleSleep();
    // Nothing has advanced the clock or run the queue, so this work is done before handleSleep()
    // returns. The flushes come before the stops.
    EXPECT_EQ(events, (Events{"flush energy", "flush settings", "stop monitor", "stop MCP"}));
    events.clear();

    main.advance(45min);
    coordinator->handleWake();
    // Read before the clock moves: the interval is stored by the wake itself and doesn't wait for
    // the resume.
    const auto records = sleepRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].startTime, test::at(10));
    EXPECT_EQ(records[0].endTime, test::at(10, 45));
    EXPECT_EQ(records[0].status, CollectionIntervalStatus::sleep);
    EXPECT_EQ(records[0].reason, "NSWorkspace sleep/wake");
    // The start is cleared once used, so a further wake has no sleep left to record.
    EXPECT_EQ(coordinator->sleepBeganAt(), std::nullopt);

    main.advance(1999ms);
    EXPECT_TRUE(events.empty());
    main.advance(1ms);
    EXPECT_EQ(events, resumed);
    // Woken at 10:45:00 and resumed at 10:45:02: maintenance gets the time of the resume.
    EXPECT_EQ(maintenanceTimes, (std::vector<WallTime>{test::at(10, 45, 2)}));
}

TEST_F(SleepWakeCoordinatorTest, ASleepWithinTwoSecondsOfAWakeCancelsTheResume) {
    coordinator->handleSleep();
    main.advance(10min);
    coordinator->handleWake();
    main.advance(1s);
    // One second after the wake, while the resume is still pending.
    coordinator->handleSleep();
    // Drops what the second sleep itself did, so that anything in the list after the hour would
    // come from a resume that was not cancelled.
    events.clear();
    main.advance(1h);
    EXPECT_TRUE(events.empty()) << "still asleep: no sampling, no MCP server";

    coordinator->handleWake();
    main.advance(2s);
    EXPECT_EQ(events, resumed);
    // 10:00:00 to 10:10:00 and 10:10:01 to 11:10:01: cancelling the resume loses neither interval.
    EXPECT_EQ(sleepRecords().size(), 2u);
}

TEST_F(SleepWakeCoordinatorTest, TwoWakesResumeOnceTwoSecondsAfterTheLastAndAWakeWithoutSleepRecordsNothing) {
    coordinator->handleWake();
    main.advance(1s);
    coordinator->handleWake();
    // Now 2.5 s after the first wake and 1.5 s after the second. A resume left over from the first
    // would have run at 2 s; the remaining 500 ms complete the second's delay.
    main.advance(1500ms);
    EXPECT_TRUE(events.empty());
    main.advance(500ms);
    EXPECT_EQ(events, resumed);
    main.advance(1min);
    EXPECT_EQ(events, resumed) << "one resume";
    EXPECT_TRUE(sleepRecords().empty());
}

TEST_F(SleepWakeCoordinatorTest, AClockSetBackDuringSleepRecordsNoInterval) {
    coordinator->handleSleep();
    // The sleep began at 10:00, so waking at 9:00 would give an interval that ends before it
    // starts.
    main.clock->setWallTime(test::at(9));
    coordinator->handleWake();
    main.advance(2s);
    EXPECT_TRUE(sleepRecords().empty());
    EXPECT_EQ(events.back(), "maintenance") << "the resume still happens";
}

TEST_F(SleepWakeCoordinatorTest, FocusRecomputesThePollingStateAndQuittingStopsTheTimerFlushesAndStopsTheServer) {
    coordinator->handleFocusChange();
    EXPECT_EQ(events, (Events{"polling state"}));
    coordinator->handleSleep();
    events.clear();
    coordinator->applicationWillTerminate();
    // Quitting while asleep flushes again and stops the server at once, without waiting for a
    // wake.
    EXPECT_EQ(events, (Events{"invalidate timer", "flush energy", "flush settings", "stop MCP"}))
        << "the monitor is not stopped here";
}

TEST_F(SleepWakeCoordinatorTest, TheSimulatedMacsSleepFlagDrivesSleepAndWakeThroughTheWorkspace) {
    const auto mac = SimulatedMac::open(dir / "sim", main.clock);
    const auto powerEvents = SimulatedMachinePowerEvents::create(mac, main.mainQueue);
    WorkspaceSleepNotifier notifier(powerEvents, notifications);
    ASSERT_TRUE(notifier.start());
    // From here on the coordinator hears of sleep and wake from the notification center; the test
    // no longer calls its handlers itself.
    coordinator->observe(notifications);
    int wakeNotifications = 0;
    const auto wakeObserver = notifications.addObserver(WorkspaceNotification::didWake,
                                                        [&](const Notification&) { ++wakeNotifications; });

    mac->update([](SimulatedMachine& machine) { machine.system.asleep = true; });
    // A change to the simulated machine is noticed within one watch interval, so the clock has to
    // move before the events are there.
    main.advance(SimulatedMac::watchInterval);
    EXPECT_EQ(events, (Events{"flush energy", "flush settings", "stop monitor", "stop MCP"}));
    ASSERT_EQ(powerEvents->acknowledgements().size(), 1u) << "the sleep is allowed once the observers ran";

    // Suspended: the wall clock moves, the monotonic one does not.
    main.clock->setWallTime(main.clock->now() + 45min);
    mac->update([](SimulatedMachine& machine) { machine.system.asleep = false; });
    main.advance(SimulatedMac::watchInterval);
    EXPECT_EQ(wakeNotifications, 1);
    const auto records = sleepRecords();
    ASSERT_EQ(records.size(), 1u);
    // The wall clock was set 45 min ahead, and one more interval passed before the wake was
    // noticed.
    EXPECT_EQ(records[0].endTime - records[0].startTime, 45min + SimulatedMac::watchInterval);
    main.advance(2s);
    EXPECT_EQ(events.back(), "maintenance");
}

// Launch pruning, the hourly check and a wake after a long sleep: a suspended machine moves the
// wall clock, not the monotonic one, so the hourly timer does not tick through the sleep.
TEST_F(SleepWakeCoordinatorTest, PruningFollowsTheDailyRuleAcrossTheHourlyCheckAndAWake) {
    std::vector<WallTime> prunes;
    int retentionDays = 30;
    DatabaseMaintenance::Environment maintenanceEnv;
    maintenanceEnv.clock = main.clock;
    maintenanceEnv.mainQueue = main.mainQueue;
    // Captured by reference, so the change to 0 further down applies to the next prune without
    // rebuilding anything.
    maintenanceEnv.retentionDays = [&retentionDays] { return retentionDays; };
    maintenanceEnv.prune = [&](int days, int capacityDays) {
        EXPECT_EQ(days, retentionDays);
        // The second limit is separate from the retention setting and must still be 365 once that
        // is 0.
        EXPECT_EQ(capacityDays, 365);
        prunes.push_back(main.clock->now());
    };
    const auto maintenance = std::make_shared<DatabaseMaintenance>(std::move(maintenanceEnv));
    SleepWakeCoordinator::Environment env;
    env.clock = main.clock;
    env.mainQueue = main.mainQueue;
    // The database and the remaining callbacks stay unset; the sleep and wake below must work
    // without them.
    env.flushEnergy = env.stopMonitor = env.resumeMonitor = env.updateMCPServerState = [] {};
    env.runDailyDatabaseMaintenanceIfNeeded = [maintenance](WallTime now) {
        maintenance->runDailyDatabaseMaintenanceIfNeeded(now);
    };
    const auto wired = std::make_shared<SleepWakeCoordinator>(std::move(env));

    maintenance->startAtLaunch();
    main.advance(1h);
    EXPECT_EQ(prunes, (std::vector<WallTime>{test::at(10)})) << "an hour after launch pruning";
    main.advance(20min);
    wired->handleSleep();
    // Moves the wall clock alone, so no hourly check runs in those 30 h and the prune has to come
    // from the resume after the wake.
    main.clock->setWallTime(main.clock->now() + 30h);
    wired->handleWake();
    main.advance(2s);
    // 31 h 20 min 2 s after 10:00, which is 17:20:02 the next day.
    const WallTime wokeAndResumed = test::at(10) + 1h + 20min + 30h + 2s;
    EXPECT_EQ(prunes, (std::vector<WallTime>{test::at(10), wokeAndResumed}));

    retentionDays = 0;
    main.advance(23h);
    EXPECT_EQ(prunes.size(), 2u) << "not before a day has passed";
    main.advance(1h);
    ASSERT_EQ(prunes.size(), 3u) << "the first hourly check a day later";
    // The 23 h and 1 h advanced above come to exactly 24 h after the prune at the wake. With at
    // least 24 h demanded here, the third prune has to fall on that very moment.
    EXPECT_GE(prunes[2] - prunes[1], 24h);
    EXPECT_LT(prunes[2] - prunes[1], 25h);

    maintenance->invalidateTimer();
    // Three days, long enough for further prunes to fall due if the timer were still running.
    main.advance(72h);
    EXPECT_EQ(prunes.size(), 3u) << "no check after quitting";
}

}  // namespace
}  // namespace pelmox
