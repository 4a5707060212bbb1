/*
 * The tests run the onboarding window through its full flow, its two ways of closing and the
 * shorter battery control setup. Each builds a controller over the fixture's settings, scripted
 * helper and virtual clock, enters by replay() or showBatteryControlSetup(), and then presses
 * buttons or changes the helper. The results are read from the controller's state, the visible
 * step and the settings as stored. The stored flag tells whether onboarding has ended, as distinct
 * from the window merely being hidden.
 */
#include <gtest/gtest.h>

#include "Services/Lifecycle/LoginItemControl.h"
#include "Support/OnboardingFixture.h"
#include "Support/QtTestApplication.h"
#include "Views/Onboarding/OnboardingWindowController.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Shared/SetupSteps/StepWindow.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// A login item that reports itself on and accepts any change without keeping it. With it the
// launch step can be passed by its primary button without touching the system.
class OnLoginItem final : public LoginItemControl {
  public:
    bool isEnabled() const override { return true; }
    std::optional<std::string> setEnabled(bool) override { return std::nullopt; }
    bool userDisabled() const override { return false; }
    void setUserDisabled(bool) override {}
};

// Adds the window controller to the shared onboarding fixture, whose settings, helper and clock it
// borrows. A controller must therefore not outlive the test's fixture.
class OnboardingWindowTest : public OnboardingTest {
  protected:
    std::unique_ptr<OnboardingWindowController> makeController() {
        // Qt needs its application object before the first widget is made.
        qtApplication();
        OnboardingWindowController::Environment env;
        env.state.settings = &settings;
        env.state.helper = helper;
        // Asked anew at each call, so the fixture's flag can change after the controller is built.
        env.state.batteryControlAvailable = [this] { return available; };
        env.state.clock = main.clock;
        env.state.mainQueue = main.mainQueue;
        env.loginItem = std::make_shared<OnLoginItem>();
        auto controller = std::make_unique<OnboardingWindowController>(std::move(env));
        controller->window().setAttribute(Qt::WA_DontShowOnScreen);
        // Set before either entry point runs, so the steps are shown under reduced motion from the
        // start.
        HostEnvironment::of(controller->window())->setReduceMotion(true);
        return controller;
    }

    // Posted events run first, so a step change still waiting in Qt's queue is done before the
    // lookup. The frame may be the step itself or lie inside it.
    StepFrame& frame(OnboardingWindowController& controller) {
        processPostedEvents();
        auto* step = controller.window().currentStep();
        if (auto* found = dynamic_cast<StepFrame*>(step)) return *found;
        return *step->findChild<StepFrame*>();
    }

    // Finds the frame anew, so presses in a row act on one step after another.
    void pressPrimary(OnboardingWindowController& controller) { frame(controller).primaryButton().click(); }

    // A second SettingsManager over the same defaults reads what was stored, not what the live one
    // holds in memory.
    bool savedCompleted() {
        SettingsManager reread(defaults);
        return reread.settings.get().hasCompletedOnboarding;
    }
};

// The flag must still be unset on the last step: reaching it is not enough, and the final press
// both saves and hides.
TEST_F(OnboardingWindowTest, FullFlowRunsToDoneAndDoneEndsOnboarding) {
    const auto controller = makeController();
    controller->replay();
    EXPECT_EQ(controller->window().windowTitle(), "Welcome to Pelmox");
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(controller->window().progress().captionText(), "Step 1 of 4 · Welcome");
    EXPECT_EQ(frame(*controller).titleLabel().text(), "Pelmox tracks every watt your Mac uses.");
    pressPrimary(*controller);  // Get started
    pressPrimary(*controller);  // Got it
    EXPECT_EQ(controller->state().step.get(), OnboardingStep::batteryControl);
    // Skipping moves on to the login step with the helper left as it was.
    frame(*controller).secondaryButton()->click();  // Skip for now
    EXPECT_EQ(controller->state().step.get(), OnboardingStep::launchAtLogin);
    pressPrimary(*controller);  // Continue, the login item already on
    EXPECT_EQ(controller->window().progress().captionText(), "Step 4 of 4 · Done");
    EXPECT_EQ(frame(*controller).titleLabel().text(), "You're all set");
    EXPECT_FALSE(savedCompleted());
    pressPrimary(*controller);  // Done
    EXPECT_TRUE(savedCompleted());
    EXPECT_FALSE(controller->window().isVisible());
}

// Both paths close the window, but onCloseRequested() records completion and a plain close() does
// not. Mixing them up would mark onboarding as finished when the program merely quits.
TEST_F(OnboardingWindowTest, CloseButtonEndsOnboardingButAQuitsCloseDoesNot) {
    const auto controller = makeController();
    controller->replay();
    controller->window().close();  // the application's way out
    EXPECT_FALSE(savedCompleted());
    controller->replay();
    controller->window().onCloseRequested();  // the person's close button
    EXPECT_TRUE(savedCompleted());
    EXPECT_FALSE(controller->window().isVisible());
    // Replaying after completion goes back to the first step and forgets the acknowledged ones.
    controller->replay();
    EXPECT_EQ(controller->state().step.get(), OnboardingStep::welcome) << "reopening starts over";
    EXPECT_TRUE(controller->state().acknowledgedSteps.get().empty());
}

TEST_F(OnboardingWindowTest, BatteryControlSetupWithAConnectedHelperOpensOnDoneWithoutProgress) {
    // Set before the controller exists, so the setup flow finds the helper connected when it picks
    // its first step.
    helper->current.status = HelperStatus::enabled();
    const auto controller = makeController();
    controller->showBatteryControlSetup();
    EXPECT_EQ(controller->window().windowTitle(), "Set Up Battery Control");
    EXPECT_EQ(controller->state().step.get(), OnboardingStep::done);
    // isVisibleTo() asks whether the strip would show along with its window, so it tests the
    // strip's own hiding and not the window's state.
    EXPECT_FALSE(controller->window().progress().isVisibleTo(&controller->window()));
    EXPECT_EQ(frame(*controller).titleLabel().text(), "Battery Control is on");
    helper->set([](HelperSetupValues& values) { values.status = HelperStatus::disabled(); });
    EXPECT_EQ(frame(*controller).titleLabel().text(), "You're all set") << "follows the helper live";
}

TEST_F(OnboardingWindowTest, TheBatteryStepMovesOnItselfOnceTheHelperConnects) {
    const auto controller = makeController();
    controller->showBatteryControlSetup();
    ASSERT_EQ(controller->state().step.get(), OnboardingStep::batteryControl);
    EXPECT_EQ(frame(*controller).primaryButton().text(), "Enable Battery Control");
    // Both values change within one set(), so the controller is not shown an enabled service
    // beside a helper that is still unconnected.
    helper->set([](HelperSetupValues& values) {
        values.rawDaemonStatus = HelperServiceStatus::enabled;
        values.status = HelperStatus::enabled();
    });
    EXPECT_EQ(frame(*controller).primaryButton().text(), "Continue");
    // No button is pressed: the step moves on within 1.2 s of virtual time. In this flow it goes
    // straight to done, without the login step of the full one.
    main.advance(1200ms);
    EXPECT_EQ(controller->state().step.get(), OnboardingStep::done);
}

}  // namespace
}  // namespace pelmox::test
