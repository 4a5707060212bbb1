// The strip's forced discharge and top-up on a virtual clock against a fake helper: what is
// sent and in which order, the pending flags and their time-outs, the preflight questions, and
// what the person reads when the helper refuses.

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

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::FakeHelper;
namespace Actions = BatteryControlStripActions;

// Drives a real strip controller against the fake helper. Time moves only through pass, and queued
// work runs only when it is pumped, so a test must call pass or settle before it looks at the
// effects of a reply.
class BatteryControlStripCommandsTest : public ::testing::Test {
protected:
    BatteryControlStripCommandsTest() {
        helperState.set(FakeHelper::defaultState());
        make();
    }

    // Replaces the strip with a fresh one, without pending flags, messages or an acknowledged
    // warning. The clock, queue, helper, its recorded requests and its published state carry over,
    // so a test that needs an empty list has to clear it itself.
    void make() {
        BatteryControlStripController::Sources sources;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper.state = &helperState;
        // Looks at `controlAvailable` on each call, so a test can take the helper's control away
        // and give it back without building a new strip.
        sources.helper.controlProxy = [this]() -> std::optional<HelperProxy> {
            if (!controlAvailable) return std::nullopt;
            return HelperProxy(link, [](const HelperLinkFailure&) {});
        };
        sources.helper.refreshNow = [this] { ++refreshes; };
        sources.sandboxEnabled = [this] { return sandbox; };
        sources.lid = lid;
        sources.displays = displays;
        sources.clamshellDischargeSwitch = [this] { return clamshellSwitch; };
        strip = std::make_unique<BatteryControlStripController>(std::move(sources));
        // The strip gets its first reading before it appears: 90% on external power with next to
        // no current, which is above the limit and so lets a discharge start.
        strip->setInputs(reading(90, 0.2));
        strip->appeared();
    }

    static BatteryControlStripInputs reading(std::optional<int> capacity, std::optional<double> draw) {
        BatteryControlStripInputs inputs;
        inputs.currentCapacity = capacity;
        inputs.currentDrawW = draw;
        inputs.externalConnected = true;
        inputs.maxCapacityMah = 4382;
        inputs.isCompact = false;
        return inputs;
    }

    // Advances in steps of at most 50 ms and empties the queue after each one, so work posted by
    // one timer can set the next before time moves on. A single big jump would run past such
    // chains. The last step is shortened to end exactly on the span: 120 ms is taken as 50, 50 and
    // 20.
    void pass(Duration span) {
        for (Duration gone{}; gone < span; gone += 50ms) {
            clock->advance(std::min<Duration>(50ms, span - gone));
            // Pumps until nothing is left, because the work just run may have posted more.
            while (queue->pump() > 0) {
            }
        }
    }

    // The helper's answer arrives.
    void settle() {
        // An answer may pass between clock and queue several times before it reaches the strip, so
        // both are served in turn for eight rounds. Time itself stands still, which keeps the
        // time-outs measured afterwards exact.
        for (int round = 0; round < 8; ++round) {
            clock->advance(Duration::zero());
            while (queue->pump() > 0) {
            }
        }
    }

    // Turns the recorded requests into short texts in the order they were sent. The flag is added
    // only for the two methods that a test tells apart by it.
    std::vector<std::string> sent() const {
        std::vector<std::string> calls;
        for (const HelperRequest& request : helper.requests) {
            const std::string flag = request.flag ? "(1)" : "(0)";
            switch (request.method) {
                case HelperMethod::forceDischarge: calls.push_back("forceDischarge" + flag); break;
                case HelperMethod::setClamshellKeepAwake: calls.push_back("keepAwake" + flag); break;
                case HelperMethod::releaseLimitUntilFullThenRestore: calls.push_back("topUp"); break;
                case HelperMethod::cancelTopUp: calls.push_back("cancelTopUp"); break;
                // Other requests are passed over, so the comparisons cover only the commands that
                // change something.
                default: break;
            }
        }
        return calls;
    }

    // Starts from the default state and replaces the whole of it, so reporting a discharge also
    // withdraws a top-up reported earlier, and the other way round in reportTopUp.
    void reportDischarge(bool active) {
        HelperState state = FakeHelper::defaultState();
        state.forceDischargeActive = active;
        helperState.set(state);
    }

    void reportTopUp(bool active) {
        HelperState state = FakeHelper::defaultState();
        state.topUpActive = active;
        helperState.set(state);
    }

    // The one place where the person reads a failure; the top-up's messages arrive in this field
    // too, despite its name.
    const std::optional<std::string>& message() const { return strip->state().dischargeErrorMessage; }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    // Built from `clock`, and `link` is built from this in turn, so the order of these
    // declarations matters.
    FakeHelper helper{clock};
    std::shared_ptr<HelperLink> link = helper.makeLink();
    Published<std::optional<HelperState>> helperState;
    bool controlAvailable = true;
    bool sandbox = false;
    bool clamshellSwitch = false;
    int refreshes = 0;
    std::shared_ptr<test::SwitchableLid> lid = std::make_shared<test::SwitchableLid>();
    std::shared_ptr<test::SwitchableDisplays> displays = std::make_shared<test::SwitchableDisplays>();
    // Declared last so that it is destroyed first: its sources hold a pointer to `helperState` and
    // callbacks into this fixture.
    std::unique_ptr<BatteryControlStripController> strip;
};

TEST_F(BatteryControlStripCommandsTest, AStartIsPendingUntilTheDrainIsSeenOrFortyFiveSecondsPass) {
    strip->invokeForceDischarge();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"forceDischarge(1)"});
    EXPECT_TRUE(strip->state().dischargePending);
    EXPECT_EQ(strip->forceDischargePill().title, "Starting discharge…");
    EXPECT_TRUE(strip->burstRunning()) << "twelve refreshes follow a start";
    pass(11500ms);
    EXPECT_EQ(refreshes, 12);

    strip->setInputs(reading(90, -8));
    EXPECT_FALSE(strip->state().dischargePending) << "the drain is seen";

    // The last reading still shows the drain of 8 W, but it belongs to the earlier run. Since no
    // new reading arrives, this start stays pending until the time-out, which is met to within 100
    // ms.
    strip->invokeForceDischarge();
    pass(44900ms);
    EXPECT_TRUE(strip->state().dischargePending);
    pass(100ms);
    EXPECT_FALSE(strip->state().dischargePending) << "no pill stays busy for good";
}

TEST_F(BatteryControlStripCommandsTest, KeepAwakeIsArmedFirstWhenTheClamshellSwitchAndADisplayAllowIt) {
    clamshellSwitch = true;
    displays->connected = true;
    // A fresh strip is made once the switch and the display are set, so it starts out with both in
    // place.
    make();
    strip->invokeForceDischarge();
    strip->confirmPreflight();  // the display-reset question, answered once
    settle();
    // The order is the point: the Mac has to be kept awake before the discharge begins, because
    // external power falls away with it.
    EXPECT_EQ(sent(), (std::vector<std::string>{"keepAwake(1)", "forceDischarge(1)"}));
    EXPECT_TRUE(strip->state().dischargeDisplayWarningAcknowledged);

    // Without the switch the discharge goes out at once.
    helper.requests.clear();
    clamshellSwitch = false;
    // Ends the wait left by the first start; while that is pending the pill is disabled and a
    // second click would not count as a new start.
    strip->clearDischargePending();
    strip->invokeForceDischarge();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"forceDischarge(1)"}) << "acknowledged: no second question";
}

TEST_F(BatteryControlStripCommandsTest, ARefusedKeepAwakeSendsNoDischarge) {
    clamshellSwitch = true;
    displays->connected = true;
    make();
    // An entry without a value means a refusal that carries no error. Having no entry at all means
    // the helper accepts.
    helper.refusals[HelperMethod::setClamshellKeepAwake] = std::nullopt;
    // Begins the discharge directly, without the preflight, so the connected display raises no
    // question that would have to be confirmed first.
    strip->beginForceDischarge();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"keepAwake(1)"});
    EXPECT_FALSE(strip->state().dischargePending);
    EXPECT_FALSE(strip->burstRunning());
    EXPECT_EQ(message(), Actions::keepAwakeFailedMessage);
}

TEST_F(BatteryControlStripCommandsTest, AFailedStartLetsGoOfTheKeepAwakeItArmed) {
    // The helper drops its keep-awake only when its own SMC write fails; a refusal leaves it on.
    clamshellSwitch = true;
    displays->connected = true;
    make();
    HelperErrorInfo atLimit;
    atLimit.code = 400;
    atLimit.message = "Battery is already at the 80% limit.";
    helper.refusals[HelperMethod::forceDischarge] = atLimit;
    strip->beginForceDischarge();
    settle();
    // The third call undoes the first. The person reads the helper's own words, since this refusal
    // came with a message.
    EXPECT_EQ(sent(), (std::vector<std::string>{"keepAwake(1)", "forceDischarge(1)", "keepAwake(0)"}));
    EXPECT_EQ(message(), atLimit.message);

    helper.requests.clear();
    clamshellSwitch = false;
    strip->beginForceDischarge();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"forceDischarge(1)"}) << "nothing armed, nothing to let go";
}

TEST_F(BatteryControlStripCommandsTest, ARefusalWithoutAnErrorStillSaysSomethingAndOnlySuccessClearsIt) {
    struct Case {
        bool stop;
        std::string shown;
    };
    // The same click serves both rows: with a discharge reported it sends a stop, otherwise a
    // start. Each row begins with a new strip, so no message is left over from the row before.
    for (const Case& row : {Case{false, Actions::startRejectedMessage}, Case{true, Actions::stopRejectedMessage}}) {
        make();
        reportDischarge(row.stop);
        helper.refusals[HelperMethod::forceDischarge] = std::nullopt;
        strip->invokeForceDischarge();
        settle();
        EXPECT_EQ(message(), row.shown);
        EXPECT_FALSE(strip->state().dischargePending);
        EXPECT_EQ(strip->state().dischargeStopPending, row.stop) << "a refused stop waits for the helper's state";

        helper.refusals.clear();
        // The refused stop is still pending and would keep the pill disabled. Once it is cleared,
        // the next click goes out and can succeed.
        strip->clearDischargeStopPending();
        strip->invokeForceDischarge();
        settle();
        EXPECT_FALSE(message()) << "a success clears the earlier refusal";
    }
}

TEST_F(BatteryControlStripCommandsTest, StoppingShowsOnlyForAStopOnItsWay) {
    reportDischarge(true);
    controlAvailable = false;
    // Without control nothing can be sent, so the pill must not claim to be stopping. The message
    // goes away by itself within six seconds.
    strip->invokeForceDischarge();
    EXPECT_FALSE(strip->state().dischargeStopPending);
    EXPECT_EQ(strip->forceDischargePill().title, "Halt Discharge");
    EXPECT_EQ(message(), Actions::controlUnavailableMessage);
    pass(6s);
    EXPECT_FALSE(message());

    controlAvailable = true;
    strip->invokeForceDischarge();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"forceDischarge(0)"});
    EXPECT_EQ(strip->forceDischargePill().title, "Stopping…");
    // The helper stops; the battery still gives 3.1 W, then 3.0.
    strip->setInputs(reading(88, -3.1));
    // Two things must come together before "Stopping…" ends: the helper no longer reports the
    // discharge, and the drain has fallen to 3 W. At 3.1 W the first alone is not enough.
    reportDischarge(false);
    EXPECT_TRUE(strip->state().dischargeStopPending);
    strip->setInputs(reading(88, -3.0));
    EXPECT_FALSE(strip->state().dischargeStopPending);

    // This time neither the helper's state nor the readings change, so only the time-out can end
    // the wait, at 11.9 + 0.1 seconds.
    reportDischarge(true);
    strip->invokeForceDischarge();
    pass(11900ms);
    EXPECT_TRUE(strip->state().dischargeStopPending);
    pass(100ms);
    EXPECT_FALSE(strip->state().dischargeStopPending) << "twelve seconds at most";
}

TEST_F(BatteryControlStripCommandsTest, TheStripAsksBeforeADischargeWhenTheLidOrADisplayCallsForIt) {
    lid->closed = true;  // closed since the last look
    // No new strip is made after the lid closes, so the lid has to be asked at the click itself.
    // The question takes the place of the request, and cancelling it sends nothing.
    strip->invokeForceDischarge();
    EXPECT_EQ(strip->state().permissionPayload, DischargePreflight::clamshellWithoutDisplay);
    strip->cancelPreflight();
    EXPECT_FALSE(strip->state().permissionPayload);
    EXPECT_TRUE(sent().empty());

    lid->closed = false;
    displays->connected = true;
    make();
    strip->invokeForceDischarge();
    EXPECT_EQ(strip->state().permissionPayload, DischargePreflight::dischargeDisplayResetWarning);
    EXPECT_TRUE(sent().empty());
    // Confirming goes on with the discharge that was held back; no second click is needed.
    strip->confirmPreflight();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"forceDischarge(1)"});
}

TEST_F(BatteryControlStripCommandsTest, NothingIsSentWhileTheSandboxDrivesTheReadings) {
    sandbox = true;
    strip->invokeForceDischarge();
    strip->performTopUpAction();
    // With a discharge reported the same click now means a stop, so start, top-up and stop are all
    // tried under the sandbox.
    reportDischarge(true);
    strip->invokeForceDischarge();
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(strip->state().topUpRequested || strip->state().dischargeStopPending);
}

TEST_F(BatteryControlStripCommandsTest, AnAcceptedTopUpTheHelperNeverReportsEndsWithAMessage) {
    strip->performTopUpAction();
    // The pill shows the request at once, before any reply has come.
    EXPECT_EQ(strip->topUpMode(), TopUpMode::requested);
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"topUp"});
    EXPECT_EQ(refreshes, 1) << "one refresh after the reply";
    // The reply arrived without time moving, so the twelve seconds count from here: 11.9 is just
    // inside and 0.1 more reaches the end.
    pass(11900ms);
    EXPECT_TRUE(strip->state().topUpRequested) << "the reply gave the helper twelve more seconds";
    pass(100ms);
    EXPECT_FALSE(strip->state().topUpRequested);
    EXPECT_EQ(message(), Actions::topUpDidNotStartMessage);
    EXPECT_EQ(strip->topUpPill().title, "Top up to 100%");

    // Reported running in time: no message, the pill halts it.
    make();
    strip->performTopUpAction();
    settle();
    reportTopUp(true);
    // Goes past the twelve seconds to prove that the helper's report has called off the time-out
    // and its message.
    pass(13s);
    EXPECT_FALSE(message());
    EXPECT_EQ(strip->topUpPill().title, "Halt top-off");
}

TEST_F(BatteryControlStripCommandsTest, ATopUpWithoutAReplyOrRefusedSaysSo) {
    helper.delays[HelperMethod::releaseLimitUntilFullThenRestore] = std::nullopt;  // never answers
    strip->performTopUpAction();
    // Without a reply the wait is shorter, six seconds against the twelve that follow an accepted
    // request.
    pass(5900ms);
    EXPECT_TRUE(strip->state().topUpRequested);
    pass(100ms);
    EXPECT_FALSE(strip->state().topUpRequested);
    EXPECT_EQ(message(), Actions::topUpDidNotStartMessage);

    struct Case {
        std::optional<HelperErrorInfo> error;
        std::string shown;
    };
    HelperErrorInfo busy;
    busy.code = 400;
    busy.message = "A force discharge is running.";
    // A refusal ends the request as soon as it arrives, with no time-out involved. The helper's
    // message is shown if there is one, otherwise the general text.
    for (const Case& row : {Case{std::nullopt, Actions::topUpDidNotStartMessage}, Case{busy, busy.message}}) {
        // The entry set above would keep the helper silent, and the refusal under test would never
        // arrive.
        helper.delays.clear();
        helper.refusals[HelperMethod::releaseLimitUntilFullThenRestore] = row.error;
        make();
        strip->performTopUpAction();
        settle();
        EXPECT_FALSE(strip->state().topUpRequested);
        EXPECT_EQ(message(), row.shown);
    }
}

TEST_F(BatteryControlStripCommandsTest, AFailedHaltKeepsTheTopUpAndSaysWhy) {
    // With a top-up reported, the same action cancels it instead of asking for one.
    reportTopUp(true);
    helper.refusals[HelperMethod::cancelTopUp] = std::nullopt;
    strip->performTopUpAction();
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"cancelTopUp"});
    // A refused cancel means the top-up may still be running, so the strip keeps showing it and
    // asks for the state once more.
    EXPECT_TRUE(strip->state().topUpRequested);
    EXPECT_EQ(message(), Actions::topUpCancelFailedMessage);
    EXPECT_EQ(refreshes, 1);

    // The helper has in fact ended it: the request does not linger.
    reportTopUp(false);
    pass(12s);
    EXPECT_FALSE(strip->state().topUpRequested);
}

}  // namespace
}  // namespace pelmox
