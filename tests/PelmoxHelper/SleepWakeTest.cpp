/*
 * Drives the helper through simulated sleep and wake messages, then checks the charge-control
 * keys, the stored state and the acknowledgements that result. The helper tests arm a limit
 * through connectWithLimit, raise a power message and read CHTE and CHIE back. A sleep message
 * holds its raiser until the pause is written or a timeout passes, so those checks can follow at
 * once; a wake message merely queues its work and needs settle first. The closing group covers the
 * SleepDisabled setting: who owns it, and what becomes of a discharge under a closed lid.
 */
#include <atomic>
#include <future>
#include <thread>

#include "HelperFixture.h"
#include "PelmoxHelper/ChargeGatePolicy.h"
#include "PelmoxHelper/SystemPowerObserver.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"

namespace pelmox::test {
namespace {

using Reason = HelperImpl::DischargeStopReason;

// Settles after the connection so that its queued work is finished before the limit arrives. The
// battery is set before boot, which means the first evaluation already sees the wanted percentage
// and adapter. A failing ASSERT returns from this function alone; the calling test carries on,
// which is why callers that depend on the starting key check it again.
void connectWithLimit(HelperFixture& f, std::uint8_t limit, double percent, bool adapter = true) {
    f.setBattery(percent, adapter);
    f.boot();
    f.helper->clientDidConnect();
    f.settle();
    ASSERT_TRUE(f.setChargeLimit(limit).success);
}

// The rows fix the rule: a target from 20 to 99 pauses when external power is known to be present
// or a discharge was running. 100 and 19 do not pause although both conditions hold for them.
TEST(ChargeGatePolicySleepTest, PausesForLimitsBelowHundredOnPowerOrAfterADischarge) {
    struct Row {
        std::int64_t target;
        // No value means that the power source is unknown. That counts as no power, so target 80
        // pauses in this state just when a discharge was running.
        std::optional<bool> external;
        bool wasDischarging;
        bool pauses;
    };
    const Row rows[] = {
        {80, true, false, true},    {80, false, false, false}, {80, std::nullopt, false, false},
        {80, std::nullopt, true, true}, {100, true, true, false}, {20, true, false, true},
        {99, true, false, true},    {19, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.target << " " << row.external.value_or(false) << " "
                                        << row.wasDischarging);
        EXPECT_EQ(ChargeGatePolicy::shouldPauseBeforeSleep(row.target, row.external, row.wasDischarging), row.pauses);
    }
}

class SleepWakeTest : public HelperFixture {};

// No settle stands between raise and the checks: by the time raise returns, both the write and the
// acknowledgement must have happened.
TEST_F(SleepWakeTest, PauseIsWrittenBeforeTheSleepIsAcknowledged) {
    connectWithLimit(*this, 80, 78);  // inside the band: the loop holds with charging on
    // Starting from released is what proves that the engaged value below came from the sleep
    // handler and not from the limit.
    ASSERT_EQ(storedKey("CHTE"), chteReleased);
    LogCapture capture;
    ASSERT_TRUE(powerEvents->raise(PowerMessage::systemWillSleep, 77));
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    ASSERT_EQ(powerEvents->acknowledgements().size(), 1u);
    // The acknowledgement has to carry the argument given to raise, here 77, so that it answers
    // this very message.
    EXPECT_EQ(powerEvents->acknowledgements()[0].second, 77);
    EXPECT_EQ(capture.count(LogLevel::notice, "pre-sleep CHTE pause-write succeeded"), 1u);
}

TEST_F(SleepWakeTest, OnBatteryPowerNothingIsWrittenButTheSleepIsAllowed) {
    connectWithLimit(*this, 80, 78, false);
    // Drops the calls made by boot and by setting the limit, leaving the sleep handler's own
    // writes to be counted.
    smc->clearCalls();
    ASSERT_TRUE(powerEvents->raise(PowerMessage::systemWillSleep, 5));
    EXPECT_TRUE(smcWrites().empty());
    EXPECT_EQ(powerEvents->acknowledgements().size(), 1u);
}

TEST_F(SleepWakeTest, ABusyQueueDelaysTheAcknowledgementByAtMostATenthOfASecond) {
    connectWithLimit(*this, 80, 78);
    std::promise<void> unblock;
    std::promise<void> blocked;
    // Occupies the SMC queue so that the pause cannot start. The first promise reports that this
    // task is really running; without that wait the pause could slip in ahead of it.
    helper->smcQueue().async([&] {
        blocked.set_value();
        unblock.get_future().wait();
    });
    blocked.get_future().wait();
    const MonotonicTime before = clock->monotonicNow();
    std::atomic<bool> acknowledged{false};
    // raise waits on the simulated clock, which this test moves by hand, so it needs a thread of
    // its own. Called from here, it would wait for time that nobody advances.
    std::thread mainThread([&] {
        powerEvents->raise(PowerMessage::systemWillSleep, 9);
        acknowledged = true;
    });
    // The number of steps is left open because the other thread may not have begun its wait when
    // the first 100 ms are added. The elapsed time is therefore checked below as a lower bound.
    while (!acknowledged) {
        clock->advance(std::chrono::milliseconds(100));
        std::this_thread::yield();
    }
    mainThread.join();
    EXPECT_EQ(powerEvents->acknowledgements().size(), 1u);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);  // the pause has not run yet
    EXPECT_GE(clock->monotonicNow() - before, HelperImpl::preSleepTimeout);
    unblock.set_value();
    // An empty synchronous task returns after the work queued before it, so the late pause is done
    // by then. It also keeps both promises alive until the blocking task has finished with them.
    helper->smcQueue().sync([] {});
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);  // and still runs afterwards
}

// With the adapter gone, the running discharge is the one remaining ground for a pause. The
// handler must therefore remember that discharge when it decides, even though it also stops it.
TEST_F(SleepWakeTest, SleepStopsADischargeAndPausesWithoutExternalPower) {
    connectWithLimit(*this, 50, 60);
    ASSERT_TRUE(forceDischarge(true).success);
    setBattery(60, false);
    // Puts the key back to released, so finding it engaged afterwards shows a write made on the
    // way to sleep.
    setStoredKey("CHTE", chteReleased);
    ASSERT_TRUE(powerEvents->raise(PowerMessage::systemWillSleep, 1));
    const HelperState stored = storedState();
    EXPECT_FALSE(stored.forceDischargeActive);
    EXPECT_EQ(stored.lastDischargeAbortReason, HelperImpl::bannerCopy(Reason::systemWillSleep));
    EXPECT_EQ(storedKey("CHIE"), Bytes{0});
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

TEST_F(SleepWakeTest, WakeRunsTheLoopAtOnceAndDoesNothingWithoutALoop) {
    connectWithLimit(*this, 80, 78);
    advance(std::chrono::seconds(2));  // between two ticks
    // 85 is above the limit of 80, so the next evaluation has to pause. As no full period has
    // passed, the wake message must be what triggers it.
    setBattery(85);
    LogCapture capture;
    ASSERT_TRUE(powerEvents->raise(PowerMessage::systemHasPoweredOn, 3));
    settle();
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);  // no wait for the next period
    // A wake message asks for no permission, hence no acknowledgement.
    EXPECT_TRUE(powerEvents->acknowledgements().empty());
    EXPECT_EQ(capture.count(LogLevel::notice, "kIOMessageSystemHasPoweredOn — re-evaluating charge gate"), 1u);

    // Clearing the limit ends the loop. The whole call log is checked after the second wake, not
    // just the writes, so the handler must leave the SMC alone when no limit is enforced.
    ASSERT_TRUE(clearChargeLimit().success);
    smc->clearCalls();
    powerEvents->raise(PowerMessage::systemHasPoweredOn, 4);
    settle();
    EXPECT_TRUE(smc->calls().empty());
}

// The helper as the daemon wires it: sleep and wake come from the machine file, by way of the
// main queue. The boot, the limit and both watches start at the same instant, so the edits
// below land between two enforcement periods and only the messages can explain the writes.
TEST_F(SleepWakeTest, TheMachineFilePutsTheHelperToSleepAndWakesIt) {
    const auto mainQueue = std::make_shared<PumpedMainQueue>();
    const auto machineEvents = SimulatedMachinePowerEvents::create(mac, mainQueue);
    // Both sources are replaced before connectWithLimit, because that call boots the helper and
    // the helper has to start with them.
    powerEventSource = machineEvents;
    lidSource = std::make_shared<SimulatedMachineLidState>(mac);
    connectWithLimit(*this, 80, 78);  // inside the band: charging stays on
    ASSERT_EQ(storedKey("CHTE"), chteReleased);

    mac->update([](SimulatedMachine& m) { m.system.asleep = true; });
    // One watch interval lets the watcher notice the edited file. It then posts the message to the
    // main queue, where it stays until pump runs it; the key is unchanged until then.
    advance(SimulatedMac::watchInterval);
    EXPECT_EQ(storedKey("CHTE"), chteReleased) << "waits for the main loop";
    EXPECT_EQ(mainQueue->pump(), 1u);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);  // paused before the sleep was allowed
    ASSERT_EQ(machineEvents->acknowledgements().size(), 1u);
    EXPECT_NE(machineEvents->acknowledgements()[0].second, 0);

    // Woken well below the limit: the loop runs at once and charging resumes.
    mac->update([](SimulatedMachine& m) {
        m.system.asleep = false;
        // 70 percent is far enough under the limit of 80 to release charging, whereas a value just
        // below it, like the 78 used above, lies inside the band and would leave the pause in
        // place.
        m.battery.charge_mAh = 0.70 * m.fullCharge_mAh();
    });
    advance(SimulatedMac::watchInterval);
    EXPECT_EQ(mainQueue->pump(), 1u);
    // Unlike the sleep path, the wake path does not wait for its evaluation, so the queue has to
    // drain before the key is read.
    settle();
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    // Still the one from the sleep: waking added none.
    EXPECT_EQ(machineEvents->acknowledgements().size(), 1u);
}

// Covers the observer without a helper, with counters as its two callbacks. An idle-sleep query is
// allowed by the observer itself, and a message it does not know is neither acknowledged nor
// passed on.
TEST(SystemPowerObserverTest, RegistersOnceAllowsIdleSleepAndSurvivesARefusal) {
    auto events = std::make_shared<SimulatedPowerEvents>();
    int sleeps = 0;
    int wakes = 0;
    {
        SystemPowerObserver observer(events, [&] { ++sleeps; }, [&] { ++wakes; });
        LogCapture capture;
        observer.start();
        observer.start();
        EXPECT_EQ(events->registrations(), 1);
        EXPECT_EQ(capture.count(LogLevel::notice, "SystemPowerObserver.start() called twice — ignoring redundant registration"),
                  1u);
        events->raise(PowerMessage::canSystemSleep, 11);
        events->raise(0x12345678, 12);
        ASSERT_EQ(events->acknowledgements().size(), 1u);
        EXPECT_EQ(events->acknowledgements()[0].second, 11);
        EXPECT_EQ(sleeps + wakes, 0);
    }
    // raise returns false when nobody is registered. The observer's scope has ended, so its
    // callbacks, which refer to the local counters, can no longer be reached.
    EXPECT_FALSE(events->raise(PowerMessage::systemWillSleep));  // deregistered by destruction

    events->failNextRegistration();
    SystemPowerObserver refused(events, [&] { ++sleeps; }, [&] { ++wakes; });
    LogCapture capture;
    // A refused registration is logged as a fault and start returns normally, leaving the observer
    // without messages.
    refused.start();
    EXPECT_EQ(capture.count(LogLevel::fault, "IORegisterForSystemPower failed — sleep/wake observer inactive"), 1u);
}

class ClamshellKeepAwakeTest : public HelperFixture {
protected:
    // Reads the setting from the simulated system and not from the helper's state, so the tests
    // can compare the real value with the ownership flag.
    std::optional<bool> sleepDisabled() const {
        return boolProperty(*sleepSetting->copySystemPowerSettings(), "SleepDisabled");
    }
};

// Ownership decides who may turn the setting off. It was already on before boot, so arming writes
// nothing and claims nothing, and disarming leaves it on.
TEST_F(ClamshellKeepAwakeTest, ASettingSomeoneElseTurnedOnIsLeftAsFound) {
    ASSERT_EQ(sleepSetting->setSystemPowerSetting("SleepDisabled", PropertyValue(true)), IOReturnCode::success);
    boot();
    // Counted after boot, so a write made while booting would not disturb the comparison.
    const auto writesBefore = sleepSetting->setCalls().size();
    ASSERT_TRUE(setClamshellKeepAwake(true).success);
    EXPECT_EQ(sleepSetting->setCalls().size(), writesBefore);
    EXPECT_FALSE(storedState().sleepDisabledByPelmox);
    ASSERT_TRUE(setClamshellKeepAwake(false).success);
    EXPECT_EQ(sleepDisabled(), true);
}

TEST_F(ClamshellKeepAwakeTest, OwnedSettingIsTurnedOffAndARefusalLeavesNoOwnership) {
    boot();
    ASSERT_TRUE(setClamshellKeepAwake(true).success);
    EXPECT_EQ(sleepDisabled(), true);
    EXPECT_TRUE(storedState().sleepDisabledByPelmox);
    ASSERT_TRUE(setClamshellKeepAwake(false).success);
    // Accepts false as well as an absent value, since both let the Mac sleep.
    EXPECT_NE(sleepDisabled(), true);
    EXPECT_FALSE(storedState().sleepDisabledByPelmox);

    // After a refused write the flag must stay false. Were it set, a later disarm would turn off a
    // setting that the helper had not turned on.
    sleepSetting->failNextSets(IOReturnCode::error);
    const Outcome refused = setClamshellKeepAwake(true);
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->code, PelmoxHelperError::codePMAssertionFailed);
    EXPECT_EQ(refused.error->message,
              "Could not keep the Mac awake for clamshell discharge (SleepDisabled write failed).");
    EXPECT_FALSE(storedState().sleepDisabledByPelmox);
}

// Keep-awake is armed before the lid closes and the discharge begins, so disarming is the event
// that ends the discharge, with a stop reason of its own.
TEST_F(ClamshellKeepAwakeTest, DisarmingUnderAClosedLidStopsTheDischarge) {
    connectWithLimit(*this, 50, 60);
    ASSERT_TRUE(setClamshellKeepAwake(true).success);
    lid->set(true);
    ASSERT_TRUE(forceDischarge(true).success);
    ASSERT_TRUE(setClamshellKeepAwake(false).success);
    EXPECT_FALSE(storedState().forceDischargeActive);
    EXPECT_EQ(storedState().lastDischargeAbortReason, HelperImpl::bannerCopy(Reason::clamshellDisarmed));
}

// Once the last client has gone, a lid-closed discharge may outlive it; its end must still
// give charging back to the system rather than leave the limit enforced with nobody there.
TEST_F(ClamshellKeepAwakeTest, AWatchdogStopWithNoClientLeftReturnsCharging) {
    connectWithLimit(*this, 50, 60);
    ASSERT_TRUE(setClamshellKeepAwake(true).success);
    lid->set(true);
    ASSERT_TRUE(forceDischarge(true).success);
    helper->clientDidDisconnect();
    settle();
    // Seven ticks of 5 s make 35 s, past the 30 s after which a departed client's limit is
    // released. 59 stays above the target of 50, so the discharge itself has no cause to end.
    for (int i = 0; i < 7; ++i) tickAtPercent(59);  // past the 30 s release
    ASSERT_TRUE(storedState().forceDischargeActive);
    EXPECT_EQ(storedKey("CHIE"), Bytes{8});

    // Engages the key by hand so that the release expected below has something to undo.
    setStoredKey("CHTE", chteEngaged);
    tickAtPercent(50);
    EXPECT_EQ(storedState().lastDischargeAbortReason, HelperImpl::bannerCopy(Reason::targetReached));
    EXPECT_EQ(storedKey("CHIE"), Bytes{0});
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    // The limit remains stored for the next client although nothing enforces it now.
    EXPECT_EQ(storedState().chargeLimit, 50);
    smc->clearCalls();
    tick(2);
    EXPECT_TRUE(smc->calls().empty());  // no loop left
}

}  // namespace
}  // namespace pelmox::test
