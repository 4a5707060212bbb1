// The strip's state on a virtual clock against a fake helper: the debounced commit and its
// reply, the refresh bursts, the transient error, the reactions to the helper's limit and to new
// readings, the lid and display watch, and what leaving the screen does.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/FakeHelper.h"
#include "StripProbes.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"
#include "ViewModels/Shared/Announcer.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::FakeHelper;
namespace Rules = BatteryControlStripRules;

// Builds one strip controller over an in-memory helper, clock, main queue, lid, displays and
// announcer, and checks what it sends, shows and says. Tests feed it through setInputs,
// helperState and the gauge calls, then let pass() move the clock and run queued work. Results
// come back through writes(), refreshes, commitsAnnounced, the announcer's spoken texts and the
// strip's own state. The strip keeps pointers and callbacks into the fixture, so a field changed
// later still reaches it. A test that needs other starting conditions changes the fields first and
// calls make() again.
class RecordingAnnouncer final : public Announcer {
public:
    void announce(const std::string& text) override { spoken.push_back(text); }
    std::vector<std::string> spoken;
};

using test::SwitchableDisplays;
using test::SwitchableLid;

// The fake helper's state with its limit of 80 set by the person.
HelperState held(std::int64_t limit = 80) {
    HelperState state = FakeHelper::defaultState();
    state.chargeLimit = limit;
    // The flag makes the limit count, not the number. The default state also carries 80, yet a
    // strip over it shows no limit and a slider at 100.
    state.chargeLimitSet = true;
    return state;
}

class BatteryControlStripControllerTest : public ::testing::Test {
protected:
    // The state goes in before the strip is built, so every test starts from a set limit of 80
    // unless it builds another strip.
    BatteryControlStripControllerTest() {
        helperState.set(held());
        strip = make();
    }

    // Builds a strip over the fixture's shared fakes. The lambdas read the fixture's fields when
    // called, so blocked, sandbox and controlAvailable may be changed after the strip exists. With
    // `strip = make()`, the new strip is built before the old one is destroyed, and both use the
    // same clock, queue and announcer.
    std::unique_ptr<BatteryControlStripController> make() {
        BatteryControlStripController::Sources sources;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper.state = &helperState;
        sources.helper.controlProxy = [this]() -> std::optional<HelperProxy> {
            // Takes the proxy away without giving any blocked reason, a case the strip has to
            // explain in its own words.
            if (!controlAvailable) return std::nullopt;
            return HelperProxy(link, [](const HelperLinkFailure&) {});
        };
        // Only notes when the request came, as time since `start`. It does not touch helperState,
        // so the strip sees a new helper state only when a test sets one.
        sources.helper.refreshNow = [this] { refreshes.push_back(clock->monotonicNow() - start); };
        sources.helper.heatPause = &heatPause;
        sources.helper.blockedReason = [this] { return blocked; };
        sources.sandboxEnabled = [this] { return sandbox; };
        sources.lid = lid;
        sources.displays = displays;
        sources.announcer = announcer;
        auto made = std::make_unique<BatteryControlStripController>(std::move(sources), [this] { ++commitsAnnounced; });
        made->setInputs(inputs(80, 0.2));
        return made;
    }

    // Makes a reading in which both percentages are the same number. An empty capacity or draw is
    // passed on as absent, not as zero.
    static BatteryControlStripInputs inputs(std::optional<int> capacity, std::optional<double> draw,
                                            bool external = true) {
        BatteryControlStripInputs made;
        made.currentCapacity = capacity;
        made.macOSPercent = capacity;
        made.currentDrawW = draw;
        made.externalConnected = external;
        // Gives the ceiling text its number: 80% of 4382 is 3505.6, shown as 3506 mAh.
        made.maxCapacityMah = 4382;
        made.isCompact = false;
        return made;
    }

    // Virtual time passes in small steps, with the main queue run after each.
    void pass(Duration span) {
        // One big jump would run queued work only at the end of the span, so a timer armed by that
        // work would start late. Steps of 50 ms bound that delay, and the tests leave margins for
        // it where a reply is involved.
        const Duration step = 50ms;
        for (Duration gone{}; gone < span; gone += step) {
            // The last step is cut to what is left, so the clock moves by exactly `span`: 120 ms
            // goes as 50, 50 and 20. A zero span does nothing and does not even run the queue.
            clock->advance(std::min(step, span - gone));
            // Queued work may queue more work, so the queue is pumped until a call reports that
            // nothing ran.
            while (queue->pump() > 0) {
            }
        }
    }

    // The limits the helper was asked to set, in order.
    std::vector<int> writes() const {
        // The list is rebuilt from the helper's request log on each call, so clearing
        // helper.requests also starts this list afresh.
        std::vector<int> limits;
        for (const HelperRequest& request : helper.requests) {
            if (request.method == HelperMethod::setChargeLimit) limits.push_back(static_cast<int>(request.percent));
        }
        return limits;
    }

    // Makes both calls of one gauge movement: the value first, then the restart of the debounce.
    // Tests that want the value without a scheduled commit call setSliderValueFromGauge alone.
    void changeFromGauge(double value) {
        strip->setSliderValueFromGauge(value);
        strip->scheduleDebouncedCommit();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    // Members are initialised in the order they are declared, so this must stay below the clock.
    // The helper needs the clock too, and the link needs the helper.
    MonotonicTime start = clock->monotonicNow();
    FakeHelper helper{clock};
    // The one connection, kept as the helper manager keeps it.
    std::shared_ptr<HelperLink> link = helper.makeLink();
    Published<std::optional<HelperState>> helperState;
    Published<std::optional<HeatPauseHold>> heatPause;
    std::optional<std::string> blocked;
    bool controlAvailable = true;
    bool sandbox = false;
    std::vector<Duration> refreshes;
    int commitsAnnounced = 0;
    std::shared_ptr<SwitchableLid> lid = std::make_shared<SwitchableLid>();
    std::shared_ptr<SwitchableDisplays> displays = std::make_shared<SwitchableDisplays>();
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    // Declared last so that it is destroyed first, while the published values and flags it points
    // to still exist.
    std::unique_ptr<BatteryControlStripController> strip;
};

TEST_F(BatteryControlStripControllerTest, ChangesAreSentOnceHalfASecondAfterTheLastOne) {
    strip->appeared();
    changeFromGauge(79);
    pass(200ms);
    changeFromGauge(78);
    pass(200ms);
    changeFromGauge(77);
    // The last change came at 400 ms, so its commit is due at 900 ms and this stops at 850 ms. The
    // next 100 ms cross that point. If a change did not restart the wait, a write would already
    // have gone out at 500 ms.
    pass(450ms);
    EXPECT_TRUE(writes().empty()) << "still within half a second of the last change";
    pass(100ms);
    EXPECT_EQ(writes(), std::vector<int>{77});
    EXPECT_EQ(commitsAnnounced, 1) << "the host hears of the commit just before it is sent";
    pass(10s);
    EXPECT_EQ(writes(), std::vector<int>{77});
}

TEST_F(BatteryControlStripControllerTest, ADragIsSentWhenItEndsAndAgainOnlyAfterAPause) {
    strip->appeared();
    // Released without pausing: one write at release, none from the debounce after it.
    strip->setGaugeInteracting(true);
    // Fifteen changes 50 ms apart take 750 ms, longer than the debounce itself. A wait counted
    // from the first change would therefore send a value in the middle of the drag.
    for (double value = 79; value >= 65; --value) {
        changeFromGauge(value);
        pass(50ms);
    }
    strip->setGaugeInteracting(false);
    strip->commitSliderValue();
    // Long enough for the debounce of the last change to run out, which shows that the commit at
    // release cancelled it.
    pass(2s);
    EXPECT_EQ(writes(), std::vector<int>{65});

    // Resting on 70 for a second sends 70; the release at 60 sends 60.
    helper.requests.clear();
    strip->setGaugeInteracting(true);
    changeFromGauge(70);
    // The gauge is still held here, so the debounce also fires during a drag once the value rests.
    pass(1s);
    changeFromGauge(60);
    strip->setGaugeInteracting(false);
    strip->commitSliderValue();
    pass(2s);
    EXPECT_EQ(writes(), (std::vector<int>{70, 60}));
}

TEST_F(BatteryControlStripControllerTest, ASuccessfulWriteRefreshesTheHelpersStateOnceASecondForSixSeconds) {
    strip->appeared();
    // Nothing was moved and the helper already holds 80, yet an explicit commit still sends it.
    strip->commitSliderValue();
    pass(20s);
    ASSERT_EQ(writes(), std::vector<int>{80});
    ASSERT_EQ(refreshes.size(), 6u);
    // Only the gaps are compared, because the burst starts after the helper's reply and not at a
    // fixed time.
    for (std::size_t i = 1; i < refreshes.size(); ++i) EXPECT_EQ(refreshes[i] - refreshes[i - 1], 1s) << i;
    EXPECT_FALSE(strip->burstRunning());
}

TEST_F(BatteryControlStripControllerTest, ANewBurstReplacesTheRunningOne) {
    strip->startStateRefreshBurst(6);
    // The first burst has asked at 0, 1 and 2 s by now, with three requests left. If they were not
    // dropped, the total below would be 18 instead of 15.
    pass(2500ms);
    strip->startStateRefreshBurst(12);
    pass(30s);
    ASSERT_EQ(refreshes.size(), 15u) << "three of the first, then twelve of the second";
    EXPECT_EQ(refreshes[2], 2s);
    EXPECT_EQ(refreshes[3], 2500ms) << "the second starts with an immediate request";
    EXPECT_EQ(refreshes.back(), 2500ms + 11s);

    refreshes.clear();
    // A count of zero asks for nothing, so even the immediate first request is left out.
    strip->startStateRefreshBurst(0);
    pass(3s);
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(BatteryControlStripControllerTest, ARefusedWritePutsTheHelpersLimitBackAndSaysWhyForSixSeconds) {
    struct Case {
        std::optional<HelperErrorInfo> error;
        std::string shown;
    };
    HelperErrorInfo outOfRange;
    outOfRange.code = 400;
    outOfRange.message = "Charge limit must be between 20 and 100.";
    HelperErrorInfo refusedByController;
    refusedByController.code = 500;
    refusedByController.message = "kSMCWriteKey failed (kIOReturn=0, smcResult=134)";
    refusedByController.smcResult = 134;
    // The three rows are a refusal without details, one whose own sentence is shown as it is, and
    // one from the charge controller, whose raw text is replaced by a plain sentence.
    const Case cases[] = {{std::nullopt, Rules::rejectedWriteMessage},
                          {outOfRange, outOfRange.message},
                          {refusedByController, "Couldn't apply the charge limit — the charge controller refused the change."}};
    for (const Case& row : cases) {
        // An entry holding no error still makes the fake refuse the call; it only leaves out the
        // explanation.
        helper.refusals[HelperMethod::setChargeLimit] = row.error;
        strip = make();
        strip->appeared();
        changeFromGauge(65);
        // The debounce takes 500 ms of this, and the rest leaves room for the refusal to come
        // back.
        pass(600ms);
        EXPECT_EQ(strip->state().sliderValue, 80) << row.shown;
        EXPECT_EQ(strip->state().dischargeErrorMessage, row.shown);
        EXPECT_EQ(strip->layout().errorRow, row.shown);
        // The error appeared between 500 and 600 ms after the change, so it ends between 6.5 and
        // 6.6 s. This stops at 6.4 s, and the next 200 ms reach 6.6 s.
        pass(5800ms);
        EXPECT_EQ(strip->state().dischargeErrorMessage, row.shown);
        pass(200ms);
        EXPECT_FALSE(strip->state().dischargeErrorMessage) << row.shown;
        EXPECT_EQ(refreshes.size(), 6u) << "a burst shows what the helper kept";
        refreshes.clear();
    }
}

TEST_F(BatteryControlStripControllerTest, NothingIsSentInTheSandbox) {
    strip->appeared();
    // Switched on after the strip appeared, so the strip has to ask at commit time and not
    // remember an earlier answer.
    sandbox = true;
    changeFromGauge(70);
    pass(2s);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(commitsAnnounced, 0);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_FALSE(strip->state().dischargeErrorMessage);
    EXPECT_EQ(strip->state().sliderValue, 70) << "the slider keeps the chosen value";
}

// A change that cannot reach the helper is not kept as if it had: the slider shows the helper's
// limit again and the strip says why; both pills are off with the reason as their help.
TEST_F(BatteryControlStripControllerTest, ControlsThatCannotActSayWhy) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    };
    const Row rows[] = {
        {"not connected", [this] { blocked = "Not connected to the helper — changes can't be sent right now."; },
         "Not connected to the helper — changes can't be sent right now."},
        {"being updated", [this] { blocked = "The helper is being updated — changes can be made once it's back."; },
         "The helper is being updated — changes can be made once it's back."},
        {"no proxy without a reason", [this] { controlAvailable = false; },
         BatteryControlStripActions::controlUnavailableMessage},
        {"a heat pause", [this] { heatPause.set(HeatPauseHold{80}); }, Rules::heatPauseBlockedReason},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with nothing in the way, so only its own obstacle can explain the
        // result. The resets must come before make() and arrange().
        blocked.reset();
        controlAvailable = true;
        heatPause.set(std::nullopt);
        strip = make();
        // At 90% the battery is above the limit of 80, so a low charge is not what turns the
        // discharge pill off.
        strip->setInputs(inputs(90, 0.2));
        strip->appeared();
        // The obstacle comes up after the strip has appeared, as it would for someone already
        // looking at it.
        row.arrange();
        changeFromGauge(60);
        pass(2s);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(strip->state().sliderValue, 80) << "back to the helper's limit";
        EXPECT_EQ(strip->state().dischargeErrorMessage, row.reason);
        // The row without a proxy has neither a blocked reason nor a heat pause, so its message is
        // known only after the failed attempt and the pills are not checked.
        if (blocked || heatPause.get()) {
            EXPECT_EQ(strip->blockedReason(), row.reason);
            EXPECT_FALSE(strip->forceDischargePill().enabled);
            EXPECT_EQ(strip->forceDischargePill().help, row.reason);
            EXPECT_FALSE(strip->topUpPill().enabled);
            EXPECT_EQ(strip->topUpPill().help, row.reason);
        }
    }
}

// What the slider, banner and rows show follows what the helper holds: a limit the person set, no
// limit (the number the helper keeps then is only its default), or a heat pause that holds a lower
// one until the battery cools.
TEST_F(BatteryControlStripControllerTest, TheStripShowsTheLimitTheHelperHolds) {
    using Kind = BatteryControlMode::Kind;
    HelperState unset = FakeHelper::defaultState();  // 80, never set
    HelperState paused = held(54);                   // the pause's own limit
    struct Row {
        const char* name;
        HelperState state;
        std::optional<HeatPauseHold> pause;
        double slider;
        bool hasLimit;
        BatteryControlMode mode;
        bool ceiling;
        bool dischargeEnabled;
    };
    // In the heat rows the helper itself holds 54, but the slider shows the limit kept in the
    // pause: 80, or 100 when there was none. Discharge stays off there although 83% is above 80.
    const Row rows[] = {
        {"a limit of 60", held(60), std::nullopt, 60, true, {Kind::charging, "above limit · now 83%"}, true, true},
        {"no limit", unset, std::nullopt, 100, false, {Kind::charging, "no limit set · now 83%"}, false, false},
        {"a heat pause over 80", paused, HeatPauseHold{80}, 80, true, {Kind::holding, "paused for heat · now 83%"},
         true, false},
        {"a heat pause over no limit", paused, HeatPauseHold{}, 100, false,
         {Kind::holding, "paused for heat · now 83%"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        helperState.set(row.state);
        heatPause.set(row.pause);
        strip = make();
        // A draw of 5 W at 83% makes the first two rows read as charging, while the same reading
        // under a heat pause reads as holding.
        strip->setInputs(inputs(83, 5));
        strip->appeared();
        EXPECT_EQ(strip->state().sliderValue, row.slider);
        EXPECT_EQ(strip->state().hasLimit, row.hasLimit);
        EXPECT_EQ(strip->currentMode(), row.mode);
        EXPECT_EQ(strip->chargeCeilingText().has_value(), row.ceiling);
        EXPECT_EQ(strip->forceDischargePill().enabled, row.dischargeEnabled);
        EXPECT_EQ(strip->layout().showsHeatPause, row.pause.has_value());
    }

    // The helper comes back without the limit (its state was lost): the slider says so.
    helperState.set(held(60));
    heatPause.set(std::nullopt);
    strip = make();
    strip->appeared();
    // The announcer is shared by every strip of the fixture, so it is emptied to leave only what
    // losing the limit says.
    announcer->spoken.clear();
    helperState.set(unset);
    EXPECT_FALSE(strip->state().hasLimit);
    EXPECT_EQ(announcer->spoken, std::vector<std::string>{"No charge limit set"});
    EXPECT_EQ(strip->forceDischargePill().help, BatteryControlStripActions::noLimitDischargeHelp);

    // The person picks one: it shows as theirs while it is on its way.
    strip->setInputs(inputs(83, 5));
    changeFromGauge(70);
    // No time has passed since the change, so nothing has been sent and the helper's state still
    // has no limit.
    EXPECT_TRUE(strip->state().hasLimit);
    EXPECT_EQ(strip->currentMode(), (BatteryControlMode{Kind::charging, "above limit · now 83%"}));
}

TEST_F(BatteryControlStripControllerTest, AWriteTheControllerDidNotKeepShowsAWarning) {
    strip->appeared();
    EXPECT_FALSE(strip->layout().writeWarning);
    HelperState state = held(90);
    // The limit stays set at 90; only the report on the last write changes, and the warning takes
    // its number from that limit.
    state.lastWriteVerified = false;
    helperState.set(state);
    EXPECT_EQ(strip->layout().writeWarning,
              "The charge controller didn't take the last change — the 90% limit isn't held. The helper keeps trying.");
    strip->setInputs([] {
        auto compact = inputs(83, 0);
        compact.isCompact = true;
        return compact;
    }());
    EXPECT_TRUE(strip->layout().writeWarning) << "the popover's compact strip shows it too";
}

TEST_F(BatteryControlStripControllerTest, ALaterErrorReplacesTheFirstAndStaysItsOwnSixSeconds) {
    strip->showTransientCardError("first");
    pass(4s);
    strip->showTransientCardError("second");
    EXPECT_EQ(strip->state().dischargeErrorMessage, "second");
    // The second error came at 4 s, so this reaches 9.9 s, well past the 6 s at which the first
    // one's timer would have cleared the row. The last 100 ms end exactly at 10 s.
    pass(5900ms);
    EXPECT_EQ(strip->state().dischargeErrorMessage, "second");
    pass(100ms);
    EXPECT_FALSE(strip->state().dischargeErrorMessage);
}

TEST_F(BatteryControlStripControllerTest, ClosingWithinTheDebounceSendsTheShownLimitOnce) {
    strip->appeared();
    changeFromGauge(72);
    pass(300ms);
    strip->disappeared();
    // No time passes between closing and this check, so the write must go out within disappeared()
    // itself.
    EXPECT_EQ(writes(), std::vector<int>{72}) << "sent at once, not dropped";
    // Passes the 500 ms mark of the original debounce, which would send 72 a second time if it
    // were still armed.
    pass(5s);
    EXPECT_EQ(writes(), std::vector<int>{72}) << "and only once";
    EXPECT_EQ(commitsAnnounced, 1);

    // Closing with nothing waiting sends nothing.
    strip->appeared();
    strip->disappeared();
    pass(2s);
    EXPECT_EQ(writes(), std::vector<int>{72});
}

TEST_F(BatteryControlStripControllerTest, AnErrorGoesWhenTheStripCloses) {
    strip->appeared();
    strip->showTransientCardError("The helper refused.");
    // Only two of the six seconds are used, so closing clears the error and not its timer.
    pass(2s);
    strip->disappeared();
    EXPECT_FALSE(strip->state().dischargeErrorMessage);
    strip->appeared();
    EXPECT_FALSE(strip->layout().errorRow) << "never shown again on the next opening";
}

TEST_F(BatteryControlStripControllerTest, TheHelpersLimitReachesTheSliderUnlessThePersonIsSettingIt) {
    helperState.set(std::nullopt);
    // Built again without any helper state, because the fixture's strip was made over a set limit.
    strip = make();
    strip->appeared();
    EXPECT_FALSE(strip->state().hasLoadedHelperState);
    EXPECT_EQ(strip->state().sliderValue, 80);
    strip->setSliderValueFromGauge(60);
    EXPECT_EQ(strip->state().sliderValue, 80) << "the gauge is inert until the helper's state is known";

    // The first state after appearing: the slider jumps and the limit is announced.
    HelperState state = held();
    state.chargeLimit = 85;
    helperState.set(state);
    EXPECT_TRUE(strip->state().hasLoadedHelperState);
    EXPECT_EQ(strip->state().sliderValue, 85);
    EXPECT_EQ(announcer->spoken, std::vector<std::string>{"Charge limit set to 85 percent"});

    // While dragging, the helper's new limit is not applied and not announced.
    strip->setGaugeInteracting(true);
    strip->setSliderValueFromGauge(70);
    state.chargeLimit = 75;
    helperState.set(state);
    // The helper's 75 must not pull the gauge out of the person's hand.
    EXPECT_EQ(strip->state().sliderValue, 70);
    EXPECT_EQ(announcer->spoken.size(), 1u);
    // Nor while a change waits for its debounce.
    strip->setGaugeInteracting(false);
    changeFromGauge(68);
    state.chargeLimit = 74;
    helperState.set(state);
    EXPECT_EQ(strip->state().sliderValue, 68);

    pass(1s);  // 68 is sent; the helper then reports it
    state.chargeLimit = 68;
    helperState.set(state);
    EXPECT_EQ(strip->state().sliderValue, 68);
    // The slider already stood at 68, yet the helper's confirmation is still spoken. A total of
    // two shows that 75 and 74 never were.
    EXPECT_EQ(announcer->spoken.back(), "Charge limit set to 68 percent");
    EXPECT_EQ(announcer->spoken.size(), 2u);
}

TEST_F(BatteryControlStripControllerTest, OffScreenTheSliderWaitsForTheNextAppearance) {
    HelperState state = held();
    state.chargeLimit = 90;
    helperState.set(state);
    // This strip has not appeared yet, so the new limit neither moves its slider nor is spoken.
    EXPECT_EQ(strip->state().sliderValue, 80);
    EXPECT_TRUE(announcer->spoken.empty());
    strip->appeared();
    EXPECT_EQ(strip->state().sliderValue, 90);
    EXPECT_TRUE(strip->state().hasLoadedHelperState);
}

TEST_F(BatteryControlStripControllerTest, KeepsTheLastThirtyDrawsAndIgnoresAbsentOnes) {
    // make() already recorded a draw of 0.2, so these 31 bring the total to 32. Keeping 30 drops
    // 0.2 and -1, which leaves -2 at the front.
    for (int i = 1; i <= 31; ++i) strip->setInputs(inputs(80, -static_cast<double>(i)));
    // If the absent draw took a place, the front would move on to -3.
    strip->setInputs(inputs(80, std::nullopt));
    const auto& samples = strip->state().recentDrawSamples;
    ASSERT_EQ(samples.size(), 30u);
    EXPECT_EQ(samples.front(), -2);
    EXPECT_EQ(samples.back(), -31);
}

TEST_F(BatteryControlStripControllerTest, WatchesTheLidAndDisplaysEveryTwoSecondsWhileShown) {
    lid->closed = true;
    strip->appeared();
    EXPECT_TRUE(strip->state().isLidClosed) << "read on appearing";
    lid->closed = std::nullopt;  // the system stops reporting it: lid open
    displays->connected = true;
    // Stops 100 ms before the first repeated check, so the values read on appearing still stand.
    // The next step lands exactly on two seconds.
    pass(1900ms);
    EXPECT_TRUE(strip->state().isLidClosed);
    pass(100ms);
    EXPECT_FALSE(strip->state().isLidClosed);
    EXPECT_TRUE(strip->state().externalDisplayConnected);

    strip->disappeared();
    lid->closed = true;
    // Enough time for five checks if the watch were still running.
    pass(10s);
    EXPECT_FALSE(strip->state().isLidClosed) << "no watch off screen";

    // Unplugging re-reads them at once.
    strip->setInputs(inputs(80, 0.2, false));
    EXPECT_TRUE(strip->state().isLidClosed);
}

TEST_F(BatteryControlStripControllerTest, TheHostsReadingsDriveTheModeAndTheReadout) {
    strip->appeared();
    BatteryControlStripInputs reading = inputs(77, 0.1);
    // With charging reported as paused at 77%, below the limit of 80, the mode is one of starting,
    // not of holding.
    reading.chargePaused = true;
    strip->setInputs(reading);
    EXPECT_EQ(strip->currentMode(), (BatteryControlMode{BatteryControlMode::Kind::starting, "engaging charger · now 77%"}));
    EXPECT_EQ(strip->chargeCeilingText(), "Charge ceiling · 3506 mAh");
    // With the limit at 80, charging resumes at 75.
    EXPECT_EQ(strip->sailingBandResumePercent(), 75);

    HelperState discharging = held();
    // The limit stays at 80, so only the running discharge can hide the resume point and the
    // banner.
    discharging.forceDischargeActive = true;
    helperState.set(discharging);
    EXPECT_FALSE(strip->sailingBandResumePercent()) << "hidden while a forced discharge runs";
    EXPECT_FALSE(strip->layout().showsModeBanner) << "the discharge row speaks instead";
}

}  // namespace
}  // namespace pelmox
