/*
 * Exercises force-discharge: which starts are refused, and which watchdog condition ends a
 * discharge that is running. Cases go through prepare(), which needs the limit accepted before the
 * start because both the refusals and the target are measured against it; keep-awake, where used,
 * is armed before the lid closes. Ticks then feed the helper one change of the simulated machine
 * at a time. Results are read from the stored state, the simulated keys, the held power assertions
 * and the log, which must agree with each other. Table rows get a HelperRig of their own, so
 * nothing carries over between them.
 */
#include <functional>

#include "HelperFixture.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {
namespace {

using Reason = HelperImpl::DischargeStopReason;

// A connected client, a limit, and the battery at `percent` on the adapter.
void prepare(HelperFixture& f, std::uint8_t limit, double percent) {
    f.setBattery(percent);
    f.boot();
    f.helper->clientDidConnect();
    f.settle();
    // A failed ASSERT returns from prepare() only; the test that called it records the failure and
    // carries on.
    ASSERT_TRUE(f.setChargeLimit(limit).success);
}

// Fits automatic stops only: a stop by the user stores no sentence and would fail here. It reads
// CHIE, so the rig's key set must have that key.
void expectStoppedBy(HelperFixture& f, Reason reason) {
    const HelperState stored = f.storedState();
    EXPECT_FALSE(stored.forceDischargeActive);
    EXPECT_EQ(stored.lastDischargeAbortReason, HelperImpl::bannerCopy(reason));
    EXPECT_TRUE(stored.lastDischargeAbortAt.has_value());
    EXPECT_EQ(f.storedKey("CHIE"), Bytes{0});
    EXPECT_TRUE(f.assertions->held().empty());
}

// Converts a percentage into charge: with a full charge of 8000 mAh, 59 % becomes 0.59 × 8000 =
// 4720 mAh. Only the charge changes, so a battery marked as not installed stays unreadable until a
// step installs it again.
void setPercent(SimulatedMachine& m, double percent) { m.battery.charge_mAh = percent / 100.0 * m.fullCharge_mAh(); }

struct Refusal {
    const char* name;
    bool lidClosed;
    // False takes the battery out of the simulated machine, so `percent` then only matters for the
    // setup.
    bool readable;
    double percent;
    std::uint8_t limit;
    int code;  // 0: starts
    const char* message;
};

TEST(ForceDischargeStartTest, RefusalsComeInTheirOrderAndChangeNothing) {
    // The first three rows break several conditions at once, and the expected message shows which
    // check wins: a closed lid hides the missing reading and the 10 %, and 20 % with a limit of 20
    // fails on the floor although it is at the limit too. The last two rows sit one point above
    // each threshold, so equal is refused and one more starts.
    const Refusal rows[] = {
        {"lid before everything", true, false, 10, 80, 503,
         "Open the lid to start force-discharge — clamshell mode is unsafe with the adapter inflow disabled on "
         "this Mac."},
        {"unreadable before the floor", false, false, 10, 80, 400,
         "Can't read the battery level right now — try again in a moment before starting force-discharge."},
        {"floor before the limit", false, true, 20, 20, 400,
         "Battery is at 20% — below the 20% safety floor for force-discharge."},
        {"at the limit", false, true, 80, 80, 400, "Battery is already at the 80% limit."},
        {"one above the limit", false, true, 81, 80, 0, ""},
        {"one above the open-lid floor", false, true, 21, 20, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        prepare(f, row.limit, row.percent);
        // The lid and the missing battery come after prepare(), so connecting and setting the
        // limit happen under normal conditions and only the start meets the obstacle.
        f.lid->set(row.lidClosed);
        f.mac->update([&](SimulatedMachine& m) { m.battery.installed = row.readable; });
        // Drops the calls made by the setup, so the empty write list below speaks for the refused
        // start alone.
        f.smc->clearCalls();
        const Outcome outcome = f.forceDischarge(true);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(outcome.success, row.code == 0);
        EXPECT_EQ(f.storedState().forceDischargeActive, row.code == 0);
        if (row.code == 0) {
            EXPECT_EQ(f.storedKey("CHIE"), Bytes{8});
            EXPECT_EQ(f.assertions->held().size(), 2u);  // the idle- and system-sleep pair
            continue;
        }
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, row.code);
        EXPECT_EQ(outcome.error->message, row.message);
        EXPECT_TRUE(f.smcWrites().empty());
        EXPECT_TRUE(f.assertions->held().empty());
    }
}

// A limit of 20 keeps the limit check out of play, since both 30 and 31 are above it. Keep-awake
// has to be armed before the lid closes, or the start would be refused for the lid instead of the
// floor. At 30 the raised floor refuses; 31 is the first level that starts.
TEST(ForceDischargeStartTest, ArmedKeepAwakeRaisesTheFloorToThirty) {
    for (const auto& [percent, starts] : {std::pair{30.0, false}, std::pair{31.0, true}}) {
        SCOPED_TRACE(percent);
        HelperRig f;
        prepare(f, 20, percent);
        ASSERT_TRUE(f.setClamshellKeepAwake(true).success);
        f.lid->set(true);
        const Outcome outcome = f.forceDischarge(true);
        EXPECT_EQ(outcome.success, starts);
        if (!starts) {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->message, "Battery is at 30% — below the 30% safety floor for force-discharge.");
        }
    }
}

class ForceDischargeTest : public HelperFixture {};

TEST_F(ForceDischargeTest, SecondStartChangesNothingAndUserStopPausesAtOnce) {
    prepare(*this, 80, 85);
    ASSERT_TRUE(forceDischarge(true).success);
    smc->clearCalls();
    EXPECT_TRUE(forceDischarge(true).success);
    // A repeated start reports success but must not write the keys again or take a second pair of
    // assertions, which would make four.
    EXPECT_TRUE(smcWrites().empty());
    EXPECT_EQ(assertions->held().size(), 2u);

    setStoredKey("CHTE", chteReleased);  // as if the firmware had let go
    const Outcome stopped = forceDischarge(false);
    EXPECT_TRUE(stopped.success);
    EXPECT_EQ(storedKey("CHIE"), Bytes{0});
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);  // still above the limit: no charging again
    EXPECT_TRUE(assertions->held().empty());
    const HelperState stored = storedState();
    EXPECT_FALSE(stored.forceDischargeActive);
    EXPECT_FALSE(stored.lastDischargeAbortReason.has_value());  // a user stop records no sentence
}

TEST_F(ForceDischargeTest, AUserStartClearsTheLastStopSentence) {
    prepare(*this, 50, 60);
    ASSERT_TRUE(forceDischarge(true).success);
    tickAtPercent(50);
    expectStoppedBy(*this, Reason::targetReached);
    // Back above the limit of 50 first: at 50 the new start would be refused as already at the
    // limit, and the old sentence would stay.
    setBattery(60);
    ASSERT_TRUE(forceDischarge(true).success);
    EXPECT_FALSE(storedState().lastDischargeAbortReason.has_value());
    EXPECT_FALSE(storedState().lastDischargeAbortAt.has_value());
}

// One discharge, fed readings tick by tick, until the watchdog stops it.
struct WatchdogRow {
    const char* name;
    std::uint8_t limit;
    // Must lie above both the limit and the floor that applies (20, or 30 with keep-awake armed),
    // or the start is refused before the watchdog has anything to watch.
    double startPercent;
    bool armed;
    // Needs `armed` as well, because a start under a closed lid is refused without keep-awake.
    bool lidClosed;
    std::vector<std::function<void(SimulatedMachine&)>> ticks;  // the last one stops
    Reason reason;
    const char* logLine;
};

// Captures by value, since the returned function runs long after this call has ended. Temperature
// is set on every tick, so a hot reading never lingers into the next step, and the default of 30
// stays below the 45 °C cap.
std::function<void(SimulatedMachine&)> at(double percent, double celsius = 30) {
    return [=](SimulatedMachine& m) {
        setPercent(m, percent);
        m.battery.temperature_C = celsius;
    };
}

TEST(DischargeWatchdogTest, EachConditionStopsWithItsReasonAndSentence) {
    // In "floor before target" both conditions hold at 20 and the floor gives the reason. The
    // rebound is measured from the lowest reading: the first 60 passes, the minimum then drops to
    // 57, and 57 + 3 = 60 stops. The heat row shows that 44.99 still runs while exactly 45 stops.
    const WatchdogRow rows[] = {
        {"target", 50, 60, false, false, {at(55), at(50)}, Reason::targetReached,
         "auto-stop discharge: cap=50 ≤ target=50"},
        {"floor before target", 20, 25, false, false, {at(21), at(20)}, Reason::floorReached,
         "auto-stop discharge: cap=20 ≤ floor=20"},
        {"closed-lid floor", 20, 40, true, true, {at(31), at(30)}, Reason::floorReached,
         "auto-stop discharge: cap=30 ≤ floor=30"},
        {"rebound by three", 50, 60, false, false, {at(60), at(58), at(57), at(60)}, Reason::chargeInhibitLost,
         "auto-stop discharge: capacity rebounded to 60% (≥ min 57% + 3) — inhibit lost, pack is charging"},
        {"45 °C under a closed lid", 50, 60, true, true, {at(59, 44.99), at(59, 45.0)}, Reason::clamshellOverheated,
         "auto-stop discharge: battery 45°C ≥ 45°C clamshell thermal cap"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        prepare(f, row.limit, row.startPercent);
        if (row.armed) {
            ASSERT_TRUE(f.setClamshellKeepAwake(true).success);
        }
        f.lid->set(row.lidClosed);
        ASSERT_TRUE(f.forceDischarge(true).success);
        LogCapture capture;
        // Every reading before the last must leave the discharge running, which ties the stop to
        // the final reading and not to an earlier one.
        for (std::size_t i = 0; i + 1 < row.ticks.size(); ++i) {
            f.tickWith(row.ticks[i]);
            EXPECT_TRUE(f.storedState().forceDischargeActive) << "tick " << i;
        }
        f.tickWith(row.ticks.back());
        expectStoppedBy(f, row.reason);
        EXPECT_EQ(capture.count(LogLevel::notice, row.logLine), 1u);
        // A stop logs twice: the condition with its figures, then this general line with the
        // reason's name.
        EXPECT_EQ(capture.count(LogLevel::notice, std::string("force-discharge auto-stopped: reason=") +
                                                      std::string(HelperImpl::reasonName(row.reason))),
                  1u);
    }
}

TEST_F(ForceDischargeTest, HeatIsNotReadWithTheLidOpen) {
    prepare(*this, 50, 60);
    ASSERT_TRUE(forceDischarge(true).success);
    // 60 °C is well above the closed-lid cap, and 59 % is above target and floor, so nothing but
    // the lid's position keeps this discharge going.
    tickWith(at(59, 60));
    EXPECT_TRUE(storedState().forceDischargeActive);
}

TEST_F(ForceDischargeTest, ClosingTheLidWithoutKeepAwakeStops) {
    prepare(*this, 50, 60);
    ASSERT_TRUE(forceDischarge(true).success);
    tickAtPercent(59);
    // The level stays at 59 on both ticks, so the lid is the only thing that changed between
    // running and stopped.
    lid->set(true);
    LogCapture capture;
    tickAtPercent(59);
    expectStoppedBy(*this, Reason::lidClosed);
    EXPECT_EQ(capture.count(LogLevel::notice, "auto-stop discharge: lid closed during active discharge"), 1u);
}

TEST_F(ForceDischargeTest, ThreeUnreadableTicksInARowFailSafe) {
    prepare(*this, 50, 60);
    ASSERT_TRUE(forceDischarge(true).success);
    using Change = std::function<void(SimulatedMachine&)>;
    const Change unreadable = [](SimulatedMachine& m) { m.battery.installed = false; };
    const Change readable = [](SimulatedMachine& m) {
        m.battery.installed = true;
        setPercent(m, 59);
    };
    LogCapture capture;
    for (const Change& step : {unreadable, unreadable, readable, unreadable, unreadable}) {
        tickWith(step);
        EXPECT_TRUE(storedState().forceDischargeActive);  // the count restarts after a reading
    }
    tickWith(unreadable);
    // An unreadable battery shares the floor's reason, so the stored sentence is the same; only
    // the fault line in the log tells the two apart.
    expectStoppedBy(*this, Reason::floorReached);
    EXPECT_EQ(capture.count(LogLevel::fault,
                            "auto-stop discharge: battery capacity unreadable for 3 consecutive ticks — failing safe"),
              1u);
}

TEST_F(ForceDischargeTest, TheClamshellHourRestartsWhenTheLidIsSeenOpen) {
    prepare(*this, 50, 60);
    ASSERT_TRUE(setClamshellKeepAwake(true).success);
    lid->set(true);
    ASSERT_TRUE(forceDischarge(true).success);
    // With a tick every 5 s, an hour is 720 ticks. Without a restart, the 360 closed ticks before
    // the lid opens would count too, and the cap would strike about halfway through the second
    // loop.
    const int ticksPerHour = 3600 / 5;
    for (int i = 0; i < ticksPerHour / 2; ++i) tickAtPercent(59);  // the first of these starts the hour
    lid->set(false);
    tickAtPercent(59);
    lid->set(true);
    for (int i = 0; i < ticksPerHour; ++i) tickAtPercent(59);  // up to 3595 s after the first closed tick
    ASSERT_TRUE(storedState().forceDischargeActive);
    LogCapture capture;
    tickAtPercent(59);
    expectStoppedBy(*this, Reason::clamshellTimeout);
    EXPECT_EQ(capture.count(LogLevel::notice, "auto-stop discharge: clamshell lid-closed heat-soak duration cap reached"),
              1u);
    // This stop also takes keep-awake away, so the closed Mac can sleep again.
    EXPECT_NE(boolProperty(*sleepSetting->copySystemPowerSettings(), "SleepDisabled"), true);  // disarmed
}

TEST(ForceDischargeOlderKeysTest, AFailedSecondKeyUndoesTheFirstAndReportsFailure) {
    HelperRig f;
    // Must be set before prepare(), which boots the helper.
    f.keySet = SmcKeySet::older;
    prepare(f, 50, 60);
    ASSERT_EQ(SimulatedSmcStore::update(f.macDir(), f.keySet, [](SimulatedSmcStore& store) {
                  SimulatedSmcKey entry = *store.key("CH0J");
                  entry.writable = false;
                  store.setKey("CH0J", entry);
                  return true;
              }),
              std::nullopt);
    // Armed first, so the failed start has something to release.
    ASSERT_TRUE(f.setClamshellKeepAwake(true).success);
    const Outcome outcome = f.forceDischarge(true);
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, PelmoxHelperError::codeSMCWriteFailed);
    // The pair works as a unit: when CH0J refuses its write, CH0I must not stay switched on alone.
    EXPECT_EQ(f.storedKey("CH0I"), Bytes{0});
    EXPECT_FALSE(f.storedState().forceDischargeActive);
    EXPECT_FALSE(f.storedState().sleepDisabledByPelmox);  // keep-awake released
    EXPECT_TRUE(f.assertions->held().empty());
}

}  // namespace
}  // namespace pelmox::test
