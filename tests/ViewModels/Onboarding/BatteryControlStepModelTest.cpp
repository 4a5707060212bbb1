/*
 * Checks the onboarding step that installs a helper for battery control: its checklist, button
 * labels, automatic attempts, error banners, recovery cards and skipping. The tests script a fake
 * helper, either by setting its current values or by giving enableOutcome a result or an
 * exception, and then move a manual clock forward to let runs finish and timers fire. Results are
 * read from the model, from the OnboardingState it works on and from the saved settings.
 */
#include <gtest/gtest.h>

#include "Services/HelperClient/HelperManagerTypes.h"
#include "Support/OnboardingFixture.h"
#include "ViewModels/Onboarding/BatteryControlStepModel.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using RowState = BatteryControlStepModel::RowState;
using Card = BatteryControlStepModel::RecoveryCard;

class BatteryControlStepTest : public OnboardingTest {
  protected:
    // Builds a fresh state and model on each call and replaces the fixture's state, so a test can
    // enter the step again. The mode and the first incomplete step have to be set before the model
    // is made, and appeared() starts the time from which the automatic attempt is counted.
    std::shared_ptr<BatteryControlStepModel> enterStep() {
        state = makeState();
        state->mode.set(OnboardingMode::batteryControlOnly);
        state->advanceToFirstIncompleteStep();
        auto model = std::make_shared<BatteryControlStepModel>(state);
        model->appeared();
        return model;
    }

    std::vector<RowState> rows(const BatteryControlStepModel& model) {
        return {model.installedRow().state, model.approvedRow().state, model.runningRow().state};
    }

    // Reads through a second SettingsManager over the same defaults, so it sees what was really
    // saved and not a value held in memory.
    bool savedBatteryControlEnabled() {
        SettingsManager reread(defaults);
        return reread.settings.get().batteryControlEnabled;
    }

    std::shared_ptr<OnboardingState> state;
};

TEST_F(BatteryControlStepTest, ChecklistFollowsTheInstallationToTheConnectedHelper) {
    const auto model = enterStep();
    EXPECT_EQ(rows(*model), (std::vector{RowState::notStarted, RowState::notStarted, RowState::notStarted}));
    EXPECT_EQ(model->primaryLabel(), "Enable Battery Control");

    // The outcome is applied when the run ends, so the checks before the clock moves still see the
    // run in progress.
    helper->enableOutcome = [](HelperSetupValues& values) {
        values.rawDaemonStatus = HelperServiceStatus::requiresApproval;
        values.status = HelperStatus::requiresApproval();
    };
    model->pressPrimary();
    EXPECT_TRUE(savedBatteryControlEnabled());
    EXPECT_EQ(model->primaryLabel(), "Working…");
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(rows(*model), (std::vector{RowState::inProgress, RowState::notStarted, RowState::notStarted}));
    main.advance(1s);
    EXPECT_EQ(rows(*model), (std::vector{RowState::complete, RowState::inProgress, RowState::notStarted}));
    EXPECT_EQ(model->primaryLabel(), "Open Login Items");
    // While approval is pending, the same button opens the login items instead of starting another
    // run.
    model->pressPrimary();
    EXPECT_EQ(helper->loginItemsOpened, 1);

    helper->set([](HelperSetupValues& values) {
        values.rawDaemonStatus = HelperServiceStatus::enabled;
        values.status = HelperStatus::enabled();
    });
    // No clock step comes before this: a change in the helper shows in the rows at once, and only
    // moving on to the next step waits 1.2 s.
    EXPECT_EQ(rows(*model), (std::vector{RowState::complete, RowState::complete, RowState::complete}));
    EXPECT_EQ(model->runningRow().hint, "All charge-management features are unlocked.");
    EXPECT_TRUE(model->symbolShowsEnabled());
    EXPECT_EQ(model->primaryLabel(), "Continue");
    main.advance(1200ms);
    EXPECT_EQ(state->step.get(), OnboardingStep::done) << "the machine moved on by itself";
}

TEST_F(BatteryControlStepTest, WedgedDaemonGetsTwoAutomaticAttemptsThenGivesUp) {
    // The service counts as enabled while its connection reports an error. This pair leaves the
    // running row in progress and leads to the automatic attempts.
    helper->current.rawDaemonStatus = HelperServiceStatus::enabled;
    helper->current.status = HelperStatus::error("Helper connection lost. Try Reset Helper.");
    helper->enableOutcome = [](HelperSetupValues&) { throw EnableError::notRegistered(); };
    const auto model = enterStep();
    EXPECT_EQ(model->runningRow().state, RowState::inProgress);
    EXPECT_EQ(model->primaryLabel(), "Finishing setup…");

    // The attempts fall at 7.0 s and 21.5 s: the first run takes 1 s and fails at 8.0, and the
    // wait of 13.5 s starts from that failure. Each limit is tested 1 ms before and exactly on it.
    main.advance(6999ms);
    EXPECT_EQ(helper->enableCalls, 0);
    main.advance(1ms);
    EXPECT_EQ(helper->enableCalls, 1) << "7.0 s after the step showed";
    main.advance(1s);
    EXPECT_EQ(model->lastError(), "Helper isn't registered yet — try again, or skip and enable later from Settings.");
    EXPECT_TRUE(savedBatteryControlEnabled()) << "a registration failure keeps the wish";
    main.advance(13499ms);
    EXPECT_EQ(helper->enableCalls, 1);
    main.advance(1ms);
    EXPECT_EQ(helper->enableCalls, 2) << "13.5 s after the first failure";
    main.advance(1s);
    EXPECT_EQ(model->runningRow().state, RowState::incomplete);
    EXPECT_EQ(model->primaryLabel(), "Try again");
    // Far longer than either wait, so a third attempt would have shown up.
    main.advance(60s);
    EXPECT_EQ(helper->enableCalls, 2) << "no third attempt";
}

TEST_F(BatteryControlStepTest, NoAutomaticAttemptWhenTheStepWasLeftOrTheRecordIsWedged) {
    helper->current.rawDaemonStatus = HelperServiceStatus::enabled;
    helper->current.status = HelperStatus::disabled();
    {
        const auto model = enterStep();
        EXPECT_EQ(model->runningRow().state, RowState::notStarted);
        model->skip();
        EXPECT_EQ(state->step.get(), OnboardingStep::done);
        // The model is still alive here, so it is leaving the step that stops the attempt, not the
        // model's destruction; 10 s goes well past the 7 s mark.
        main.advance(10s);
        EXPECT_EQ(helper->enableCalls, 0) << "the step was left before the attempt";
    }
    // The daemon status stays enabled from above, so the flag is what differs on this second
    // entry.
    helper->current.requiresFullBTMReset = true;
    const auto model = enterStep();
    EXPECT_EQ(model->recoveryCard(), Card::fullBTMReset);
    main.advance(30s);
    EXPECT_EQ(helper->enableCalls, 0);
}

TEST_F(BatteryControlStepTest, RefusalsWordTheirBannerAndSomeTurnBatteryControlOff) {
    struct Case {
        EnableError error;
        std::string text;
        // False where the refusal comes from another tool, the system's own limit or the hardware;
        // true where the user can put things right and try again.
        bool staysOn;
    };
    const std::vector<Case> cases{
        {EnableError::conflictTool("AlDente", std::nullopt),
         "A different battery tool — AlDente — is already managing charging. Quit it (or uninstall) and try again.",
         false},
        {EnableError::nativeSliderActive(80),
         "macOS's own Charge Limit slider is set to 80%. Open System Settings → Battery and set it back to 100% so "
         "Pelmox can take over.",
         false},
        {EnableError::unsupportedHardware(), "This Mac doesn't support Pelmox's battery control features.", false},
        {EnableError::launchdDisableOverride(),
         "A leftover uninstall setting is blocking the helper — click Try again and enter your admin password when "
         "macOS asks. Details above.",
         true},
        {EnableError::bundleNotInstalled(),
         "Install Pelmox with make install, start the installed copy and try again. Steps above.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The error is copied into the lambda, so the outcome doesn't depend on the loop's
        // reference.
        helper->enableOutcome = [error = c.error](HelperSetupValues&) { throw error; };
        const auto model = enterStep();
        model->pressPrimary();
        main.advance(1s);
        EXPECT_EQ(model->lastError(), c.text);
        // Pressing the button saves the setting as on right away, so false here means that the
        // refusal turned it back off.
        EXPECT_EQ(savedBatteryControlEnabled(), c.staysOn);
        EXPECT_EQ(state->step.get(), OnboardingStep::batteryControl) << "a failure never advances";
    }
}

// Flags are added and none is cleared, so each check shows the newest one winning over those
// already set: the install location comes before the launchd override, and that before the full
// reset.
TEST_F(BatteryControlStepTest, OneRecoveryCardInPriorityOrder) {
    const auto model = enterStep();
    EXPECT_EQ(model->recoveryCard(), Card::none);
    helper->set([](HelperSetupValues& values) {
        values.requiresFullBTMReset = true;
        values.launchdOverrideDetected = true;
    });
    EXPECT_EQ(model->recoveryCard(), Card::launchdOverride);
    helper->set([](HelperSetupValues& values) { values.bundleNotInstalledDetected = true; });
    EXPECT_EQ(model->recoveryCard(), Card::notInstalledLocation);
}

TEST_F(BatteryControlStepTest, SkipDuringARunAdvancesAtOnceAndTheRunNeverTurnsItBackOn) {
    helper->enableOutcome = [](HelperSetupValues& values) {
        values.rawDaemonStatus = HelperServiceStatus::requiresApproval;
        values.status = HelperStatus::requiresApproval();
    };
    auto model = enterStep();
    model->pressPrimary();
    model->skip();
    EXPECT_EQ(state->step.get(), OnboardingStep::done);
    EXPECT_FALSE(savedBatteryControlEnabled());
    // The test gives up its own reference while the run is still pending, and the 2 s then take
    // the clock past the run's end. The setting must stay off even though the run itself succeeds
    // in reaching the approval stage.
    model.reset();  // the step's view is gone
    main.advance(2s);
    EXPECT_FALSE(savedBatteryControlEnabled());
}

}  // namespace
}  // namespace pelmox::test
