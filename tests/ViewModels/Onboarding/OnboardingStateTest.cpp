/*
 * Walks the onboarding state through its two modes: which steps it shows, how going forward and
 * back picks the next one, and when a connecting helper moves it on by itself. The tests steer it
 * through the fixture's inputs, which are the battery control flag, the helper's status and a main
 * clock advanced by hand. Pressing on acknowledges a step and later forward moves skip it, so the
 * order of presses decides where the next one lands.
 */
#include <gtest/gtest.h>

#include "Support/OnboardingFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using Step = OnboardingStep;

// Reads the current step on each call, so the state is told to move on from the step it is really
// on.
void press(OnboardingState& state) { state.moveOn(state.step.get()); }

TEST_F(OnboardingTest, FullFlowWalksEveryStepAndFinishesFromDone) {
    const auto state = makeState();
    state->replayFromBeginning();
    EXPECT_EQ(state->visibleSteps().size(), 4u);
    EXPECT_EQ(state->progressIndex(), 0);
    std::vector<Step> seen{state->step.get()};
    for (int i = 0; i < 4; ++i) {
        press(*state);
        seen.push_back(state->step.get());
    }
    EXPECT_EQ(seen, (std::vector<Step>{Step::welcome, Step::permissionsOverview, Step::batteryControl,
                                       Step::launchAtLogin, Step::done}));
    // Five steps are passed but four are counted: done has no place of its own and shares index 3
    // with launchAtLogin.
    EXPECT_EQ(state->progressIndex(), 3) << "the done step shows as the last of four";
    EXPECT_EQ(finished, 0);
    state->advance();
    EXPECT_EQ(finished, 1) << "advancing past done ends onboarding";
    EXPECT_EQ(state->step.get(), Step::done);
}

TEST_F(OnboardingTest, ConnectedHelperOrNoBatteryControlSkipsTheBatteryStep) {
    struct Case {
        const char* name;
        bool available;
        bool helperEnabled;
        size_t visible;
    };
    // A connected helper leaves the battery step in the count but passes over it, so launchAtLogin
    // has index 3 of 4. Without battery control the step is gone altogether, and the index is 2 of
    // 3.
    for (const Case& c : {Case{"helper connected", true, true, 4}, Case{"no battery control", false, false, 3}}) {
        SCOPED_TRACE(c.name);
        available = c.available;
        helper->current.status = c.helperEnabled ? HelperStatus::enabled() : HelperStatus::disabled();
        const auto state = makeState();
        state->replayFromBeginning();
        press(*state);
        press(*state);
        EXPECT_EQ(state->step.get(), Step::launchAtLogin);
        EXPECT_EQ(state->visibleSteps().size(), c.visible);
        EXPECT_EQ(state->progressIndex(), static_cast<int>(c.visible) - 1);
        // Going back stops at a visible step even when it is already complete, so the skipped
        // battery step is reached here.
        state->goBack();
        EXPECT_EQ(state->step.get(), c.available ? Step::batteryControl : Step::permissionsOverview);
    }
}

TEST_F(OnboardingTest, BatteryControlOnlyOpensOnTheFirstIncompleteStep) {
    struct Case {
        const char* name;
        bool available;
        HelperStatus status;
        Step expected;
    };
    // Any status but enabled holds the person on the battery step, an error or a pending approval
    // included. Without battery control there is nothing to complete, even with the helper
    // disabled.
    for (const Case& c : {Case{"disabled", true, HelperStatus::disabled(), Step::batteryControl},
                          Case{"error", true, HelperStatus::error("lost"), Step::batteryControl},
                          Case{"awaiting approval", true, HelperStatus::requiresApproval(), Step::batteryControl},
                          Case{"connected", true, HelperStatus::enabled(), Step::done},
                          Case{"unavailable", false, HelperStatus::disabled(), Step::done}}) {
        SCOPED_TRACE(c.name);
        available = c.available;
        helper->current.status = c.status;
        const auto state = makeState();
        state->mode.set(OnboardingMode::batteryControlOnly);
        state->acknowledgedSteps.set({});
        state->advanceToFirstIncompleteStep();
        EXPECT_EQ(state->step.get(), c.expected);
    }
}

TEST_F(OnboardingTest, BackRevisitsPassedStepsAndForwardJumpsOverThem) {
    const auto state = makeState();
    state->replayFromBeginning();
    state->goBack();
    EXPECT_EQ(state->step.get(), Step::welcome) << "never before the first step";
    press(*state);
    press(*state);
    press(*state);
    ASSERT_EQ(state->step.get(), Step::launchAtLogin);
    state->goBack();
    state->goBack();
    state->goBack();
    EXPECT_EQ(state->step.get(), Step::welcome) << "acknowledgements play no part going back";
    // The two steps after welcome were acknowledged by the earlier presses. launchAtLogin was
    // reached but never pressed, so the jump ends there.
    press(*state);
    EXPECT_EQ(state->step.get(), Step::launchAtLogin) << "over every acknowledged step";
    state->replayFromBeginning();
    EXPECT_TRUE(state->acknowledgedSteps.get().empty());
    EXPECT_EQ(state->step.get(), Step::welcome);
}

TEST_F(OnboardingTest, AdvancesOnePointTwoSecondsAfterTheHelperConnectsOnlyWhileOnTheBatteryStep) {
    const auto state = makeState();
    state->replayFromBeginning();
    press(*state);
    press(*state);
    ASSERT_EQ(state->step.get(), Step::batteryControl);
    helper->set([](HelperSetupValues& values) { values.status = HelperStatus::enabled(); });
    // Stops 1 ms short of the 1200 ms and then adds the last one, so a shorter or a longer delay
    // would fail.
    main.advance(1199ms);
    EXPECT_EQ(state->step.get(), Step::batteryControl);
    main.advance(1ms);
    EXPECT_EQ(state->step.get(), Step::launchAtLogin);

    // Left within the 1.2 s: the late advance does nothing.
    helper->set([](HelperSetupValues& values) { values.status = HelperStatus::disabled(); });
    // Returns to the battery step while the helper is off, so the next connection starts a new
    // delay there; the second step back leaves before it runs out.
    state->goBack();
    helper->set([](HelperSetupValues& values) { values.status = HelperStatus::enabled(); });
    state->goBack();
    ASSERT_EQ(state->step.get(), Step::permissionsOverview);
    main.advance(2s);
    EXPECT_EQ(state->step.get(), Step::permissionsOverview);
}

TEST_F(OnboardingTest, TheDelayedAdvanceNeverKeepsAClosedWindowsStateAlive) {
    auto state = makeState();
    state->mode.set(OnboardingMode::batteryControlOnly);
    state->advanceToFirstIncompleteStep();
    helper->set([](HelperSetupValues& values) { values.status = HelperStatus::enabled(); });
    const std::weak_ptr<OnboardingState> weak = state;
    // Drops the last owner while the delayed advance is still pending. Were that holding a strong
    // reference, the weak pointer would not expire.
    state.reset();
    EXPECT_TRUE(weak.expired());
    // Runs the clock past the delay with the state gone: the pending advance must cope with that.
    main.advance(2s);
}

}  // namespace
}  // namespace pelmox::test
