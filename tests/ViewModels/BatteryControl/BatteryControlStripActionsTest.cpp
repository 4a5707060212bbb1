// The strip's action pills (enabling, help, texts), the abort banner, the time estimate and the
// discharge status row's texts, from their facts alone.

#include <gtest/gtest.h>

#include <chrono>

#include "ViewModels/BatteryControl/BatteryControlStripActions.h"

namespace pelmox {
namespace {

namespace Actions = BatteryControlStripActions;
using Facts = BatteryControlStripActionFacts;

// The starting point for the cases below: plugged in, a helper state present, almost no power
// flowing, no request pending. A charge above the limit is then enough to allow a discharge, so
// each test changes just the facts it is about.
Facts onAC(std::optional<int> capacity, int limit = 80) {
    Facts facts;
    facts.helper = HelperState{};
    facts.capacity = capacity;
    facts.drawW = 0.1;
    facts.onExternalPower = true;
    facts.limit = limit;
    return facts;
}

HelperState helperWith(bool discharging, bool toppingUp) {
    HelperState state;
    state.forceDischargeActive = discharging;
    state.topUpActive = toppingUp;
    return state;
}

// The discharge needs a charge strictly above the limit: 80 is refused and 81 is accepted. The
// other rows each add one obstacle to a battery at 90%, or take it away again, and check that the
// help names that obstacle.
TEST(BatteryControlStripActionsTest, TheForceDischargePillOffersWhatTheHelperCouldDo) {
    struct Case {
        const char* name;
        Facts facts;
        bool enabled;
        std::string help;
    };
    Facts atLimit = onAC(80);
    Facts aboveLimit = onAC(81);
    Facts onBattery = onAC(90);
    onBattery.onExternalPower = false;
    // Copied after external power was taken away, so it differs from the refused case only in the
    // running discharge. Stopping must stay possible on battery, even though starting is not.
    Facts haltOnBattery = onBattery;
    haltOnBattery.helper = helperWith(true, false);
    Facts lidClosed = onAC(90);
    lidClosed.isLidClosed = true;
    // Both facts are set together: the switch that permits discharging with the lid closed and an
    // external display. With them the closed lid no longer blocks the pill.
    Facts lidClosedAllowed = lidClosed;
    lidClosedAllowed.clamshellSwitchOn = true;
    lidClosedAllowed.externalDisplayConnected = true;
    Facts topUpInFlight = onAC(90);
    topUpInFlight.helper = helperWith(false, true);
    Facts unknown = onAC(std::nullopt);
    // Here the top-up is only requested and the helper does not report it yet. The pill is already
    // disabled, but its help stays the ordinary one, unlike the row where the helper reports the
    // top-up in flight.
    Facts topUpRequested = onAC(90);
    topUpRequested.topUpRequested = true;
    const Case cases[] = {
        {"at the limit", atLimit, false, "Battery is already at or below the 80% limit."},
        {"one above", aboveLimit, true, "Drain to 80% by drawing from the battery while plugged in."},
        {"on battery", onBattery, false,
         "Connect AC to discharge — the battery is already draining naturally on battery power."},
        {"halting on battery", haltOnBattery, true,
         "Stop the active discharge and hold the battery at its current level."},
        {"lid closed", lidClosed, false,
         "Discharge unavailable when in clamshell mode. macOS sleeps a lid-closed Mac the moment AC inflow drops, "
         "so the helper can't drain the battery without the system going to sleep mid-discharge."},
        {"lid closed, clamshell allowed", lidClosedAllowed, true,
         "Drain to 80% by drawing from the battery while plugged in."},
        {"top-up in flight", topUpInFlight, false, "Top-up is in flight — wait for it to finish before discharging."},
        {"no sample yet", unknown, false, "Waiting for the first power sample…"},
        {"top-up requested", topUpRequested, false, "Drain to 80% by drawing from the battery while plugged in."},
    };
    for (const Case& row : cases) {
        const auto pill = Actions::forceDischargePill(row.facts);
        EXPECT_EQ(pill.enabled, row.enabled) << row.name;
        EXPECT_EQ(pill.help, row.help) << row.name;
    }
}

// Walks one pill through idle, starting, stopping and running by changing the same facts step by
// step, so each stage depends on the flags left by the one before.
TEST(BatteryControlStripActionsTest, TheForceDischargePillSaysWhatIsUnderWay) {
    Facts facts = onAC(90);
    auto pill = Actions::forceDischargePill(facts);
    // The pill's own help is put into the wanted value, so the comparison covers the other fields
    // and leaves the help texts to the test above.
    EXPECT_EQ(pill, (BatteryControlStripPill{"Force discharge", "arrow.down.to.line", "Force discharge to limit",
                                             pill.help, true, false, false}));
    facts.dischargePending = true;
    pill = Actions::forceDischargePill(facts);
    EXPECT_EQ(pill.title, "Starting discharge…");
    EXPECT_EQ(pill.icon, "bolt.badge.clock.fill");
    EXPECT_TRUE(pill.loading && pill.emphasized && !pill.enabled) << "two clicks cannot send two starts";
    facts.dischargePending = false;
    facts.helper = helperWith(true, false);
    // The helper still reports the discharge while the stop is on its way. The pending stop has to
    // win over that report, or the pill would offer to halt a second time.
    facts.dischargeStopPending = true;
    pill = Actions::forceDischargePill(facts);
    EXPECT_EQ(pill.accessibilityLabel, "Stopping force discharge");
    EXPECT_FALSE(pill.enabled);
    facts.dischargeStopPending = false;
    pill = Actions::forceDischargePill(facts);
    EXPECT_EQ(pill.title, "Halt Discharge");
    EXPECT_EQ(pill.icon, "stop.fill");
    EXPECT_TRUE(pill.enabled && pill.emphasized && !pill.loading);
}

// Several facts can hold at once, so the rows also fix which one wins. A full battery beats a
// helper that still reports the top-up, and a running discharge beats the missing external power.
// A discharge being started disables even the halt.
TEST(BatteryControlStripActionsTest, TheTopUpPillFollowsTheHelperAndTheBattery) {
    struct Case {
        const char* name;
        Facts facts;
        std::string title;
        bool enabled;
        bool loading;
        std::string help;
    };
    Facts full = onAC(100);
    full.helper = helperWith(false, true);
    Facts limitAt100 = onAC(90, 100);
    Facts onBattery = onAC(90);
    onBattery.onExternalPower = false;
    // Built on the battery-powered facts: a plain top-up is refused there, but with a discharge
    // running the pill is enabled, because it then offers to stop that discharge first.
    Facts discharging = onBattery;
    discharging.helper = helperWith(true, false);
    Facts requested = onAC(90);
    requested.topUpRequested = true;
    Facts filling = onAC(90);
    filling.helper = helperWith(false, true);
    filling.drawW = 12;
    Facts waiting = filling;
    // Differs from the filling case only in power, 0.4 W against 12 W. Both must give the same
    // pill without a spinner, since the helper already reports the top-up and it can be halted.
    waiting.drawW = 0.4;
    Facts startingDischarge = filling;
    startingDischarge.dischargePending = true;
    const char* release = "Release the limit until the battery is full, then restore it.";
    const char* halt = "Stop topping off and re-engage the 80% limit. Safe to use in clamshell.";
    const Case cases[] = {
        {"full, the helper still reports it", full, "Top up to 100%", false, false, "Battery is already full."},
        {"limit 100", limitAt100, "Top up to 100%", false, false,
         "Limit is already at 100% — the battery will charge all the way."},
        {"on battery", onBattery, "Top up to 100%", false, false,
         "Connect AC to top up — charging requires external power."},
        {"discharging on battery", discharging, "Top up to 100%", true, false,
         "Stop the discharge and charge to 100%, then restore the limit."},
        {"idle", onAC(90), "Top up to 100%", true, false, release},
        {"requested", requested, "Topping up to 100%…", false, true, release},
        {"running, filling", filling, "Halt top-off", true, false, halt},
        {"running, nothing flows in yet: the stop glyph, no spinner", waiting, "Halt top-off", true, false, halt},
        {"a discharge is starting", startingDischarge, "Halt top-off", false, false, halt},
    };
    for (const Case& row : cases) {
        const auto pill = Actions::topUpPill(row.facts);
        EXPECT_EQ(pill.title, row.title) << row.name;
        EXPECT_EQ(pill.enabled, row.enabled) << row.name;
        EXPECT_EQ(pill.loading, row.loading) << row.name;
        EXPECT_EQ(pill.help, row.help) << row.name;
    }
}

// The limit of five minutes is exclusive: at 299 seconds the reason is shown, at 300 it is gone. A
// running discharge hides it however fresh it is.
TEST(BatteryControlStripActionsTest, TheAbortReasonShowsForFiveMinutesWhileNoDischargeRuns) {
    const WallTime now = std::chrono::system_clock::now();
    HelperState state;
    state.lastDischargeAbortReason = "Stopped: the battery reached the safety floor.";
    // Ages a copy, so `state` itself keeps its reason but no date and can serve as the undated
    // case below. A negative age puts the date in the future.
    const auto at = [&](double secondsAgo) {
        HelperState aged = state;
        aged.lastDischargeAbortAt = HelperDate::fromWallTime(now - std::chrono::milliseconds(
                                                                        static_cast<long long>(secondsAgo * 1000)));
        return aged;
    };
    EXPECT_EQ(Actions::abortBannerCopy(at(299), now), state.lastDischargeAbortReason);
    EXPECT_FALSE(Actions::abortBannerCopy(at(300), now));
    EXPECT_TRUE(Actions::abortBannerCopy(at(-60), now)) << "a date in the future counts as fresh";
    HelperState running = at(10);
    running.forceDischargeActive = true;
    EXPECT_FALSE(Actions::abortBannerCopy(running, now));
    EXPECT_FALSE(Actions::abortBannerCopy(state, now)) << "no date: never";
    EXPECT_FALSE(Actions::abortBannerCopy(std::nullopt, now));
}

// The arguments are the helper's state, the charge in percent, the full capacity in mAh and the
// recent power readings, negative while the battery drains. An estimate takes at least three
// readings in the direction of the run, and their average gives the pace: 10, 12 and 14 W make 12
// W. The text drops the sign, so the same figures drained read alike.
TEST(BatteryControlStripActionsTest, TheEstimateNeedsARunEnoughReadingsAndSomethingToGo) {
    const HelperState discharge = helperWith(true, false);  // limit 80
    const HelperState topOff = helperWith(false, true);
    EXPECT_FALSE(Actions::estimate(discharge, 90, 4032, {-30, -30})) << "two readings";
    const auto twelve = Actions::estimate(topOff, 90, 4032, {10, 12, 14});
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->power, "12W average");
    EXPECT_TRUE(twelve->topOff);
    EXPECT_EQ(Actions::estimate(discharge, 90, 4032, {-10, -12, -14})->power, "12W average");
    // Only the readings that went the run's way: the charge before a discharge started (or the
    // drain before a top-off) says nothing of its pace.
    std::deque<double> chargedThenDrained(20, 40.0);
    // Twenty readings of +40 W come first. If they were averaged in with the three at -9 W, the
    // result would be far from the 9 W expected here.
    chargedThenDrained.insert(chargedThenDrained.end(), {-9, -9, -9});
    EXPECT_EQ(Actions::estimate(discharge, 90, 4032, chargedThenDrained)->power, "9W average");
    EXPECT_FALSE(Actions::estimate(discharge, 90, 4032, {40, 40, -9, -9})) << "two drained readings";
    EXPECT_FALSE(Actions::estimate(topOff, 90, 4032, {-10, -12, -14})) << "drained during a top-off";
    // The run's end depends on its kind: a discharge has nothing left to do at the limit of 80%, a
    // top-off at 100%.
    EXPECT_FALSE(Actions::estimate(discharge, 80, 4032, {-10, -10, -10})) << "at the limit";
    EXPECT_FALSE(Actions::estimate(topOff, 100, 4032, {10, 10, 10})) << "full";
    EXPECT_FALSE(Actions::estimate(helperWith(false, false), 90, 4032, {-10, -10, -10})) << "nothing runs";
    EXPECT_FALSE(Actions::estimate(discharge, 90, 4032, {-0.4, -0.4, -0.4})) << "too little power";
    // Without a known full capacity no amount of energy can be worked out, so there is no
    // estimate.
    EXPECT_FALSE(Actions::estimate(discharge, 90, 0, {-10, -10, -10}));

    // 4032 mAh × 12.4 V × 20 % at 10 W is 59.996 minutes; at 9.9 W, 60.6.
    const auto hour = Actions::estimate(discharge, 100, 4032, {-10, -10, -10});
    // The minutes are rounded to whole ones before they are split into hours: 59.996 becomes 60
    // and reads "1h", and 60.6 becomes 61 and reads "1h 1m".
    EXPECT_EQ(hour->estimate, "ETA 1h");
    EXPECT_EQ(hour->accessibleLabel(), "ETA 1h. 10W average.");
    EXPECT_EQ(Actions::estimate(discharge, 100, 4032, {-9.9, -9.9, -9.9})->estimate, "ETA 1h 1m");
    // One percent of 100 mAh at 12.4 V is 0.0124 Wh, which 50 W drain in about a second.
    EXPECT_FALSE(Actions::estimate(discharge, 81, 100, {-50, -50, -50})) << "rounds to 0 minutes";
    EXPECT_FALSE(Actions::estimate(topOff, 0, 100000, {0.6, 0.6, 0.6})) << "6000 minutes and more";

    // Below an hour the text counts minutes; from there on it gives hours and leaves the minutes
    // out when they are zero.
    EXPECT_EQ(Actions::estimateText(45), "ETA 45 min");
    EXPECT_EQ(Actions::estimateText(120), "ETA 2h");
    EXPECT_EQ(Actions::estimateText(65), "ETA 1h 5m");
}

// The arrow form needs a current charge; without one the headline names only the goal. The power
// is given without its sign and to one decimal, so -12.34 reads 12.3 and 0.26 reads 0.3. With no
// reading there is no detail at all.
TEST(BatteryControlStripActionsTest, TheDischargeStatusRowSaysWhereTheBatteryIsGoing) {
    EXPECT_EQ(Actions::dischargeHeadline(80, 85), "Discharging — 85% → 80%");
    EXPECT_EQ(Actions::dischargeHeadline(80, std::nullopt), "Discharging to 80%");
    EXPECT_EQ(Actions::dischargeDetail(-12.34), "12.3 W from battery");
    EXPECT_EQ(Actions::dischargeDetail(0.26), "0.3 W from battery");
    EXPECT_FALSE(Actions::dischargeDetail(std::nullopt));
    EXPECT_EQ(Actions::dischargeAccessibleLabel(80), "Discharging now to 80 percent");
}

}  // namespace
}  // namespace pelmox
