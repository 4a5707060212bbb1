/*
 * Drives the one setup window: it connects the step machine in OnboardingState to a StepWindow and
 * builds a fresh view whenever the step is announced. Both ways of opening set the mode, move the
 * state to its starting step and then present the window; the subscriptions made in the
 * constructor turn that step into a view. Endings run the other way, from finish() on the state
 * through onFinished to hiding the window.
 */
#include "Views/Onboarding/OnboardingWindowController.h"

#include "Platform/Desktop/ApplicationActivation.h"
#include "Views/Onboarding/BatteryControlStepView.h"
#include "Views/Onboarding/ClosingStepViews.h"
#include "Views/Onboarding/IntroStepViews.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Shared/SetupSteps/StepWindow.h"

namespace pelmox {

OnboardingWindowController::OnboardingWindowController(Environment environment) : env_(std::move(environment)) {
    state_ = std::make_shared<OnboardingState>(env_.state);
    window_ = std::make_unique<StepWindow>(QStringLiteral("Welcome to Pelmox"));
    window_->placeOnScreen();

    // The callbacks reach the controller through self_, which expires with it. As the last member
    // declared it is also the first destroyed, so a callback that fires during teardown finds it
    // gone and does nothing.
    const std::weak_ptr<OnboardingWindowController*> weak = self_;
    // Only the state calls it, so the state is there while it runs.
    state_->onFinished = [state = state_.get(), weak, log = log_] {
        state->recordCompletion();
        log.notice("onboarding finished");
        if (const auto self = weak.lock()) (*self)->close();
    };
    window_->onCloseRequested = [weak] {
        if (const auto self = weak.lock()) (*self)->state_->finish();
    };
    // Subscribed before start() below, so a step set there already gets its view.
    observers_.push_back(state_->step.subscribe([weak](OnboardingStep) {
        if (const auto self = weak.lock()) (*self)->showCurrentStep();
    }));
    observers_.push_back(state_->mode.subscribe([weak](OnboardingMode) {
        if (const auto self = weak.lock()) (*self)->window_->setProgressShown((*self)->state_->mode.get() == OnboardingMode::full);
    }));
    state_->start();
}

OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::replay() {
    // The mode goes first because building a view reads it, for the progress strip and for the
    // texts of the done step.
    state_->mode.set(OnboardingMode::full);
    state_->replayFromBeginning();
    present("Welcome to Pelmox");
}

void OnboardingWindowController::showBatteryControlSetup() {
    state_->mode.set(OnboardingMode::batteryControlOnly);
    state_->acknowledgedSteps.set({});
    state_->advanceToFirstIncompleteStep();
    present("Set Up Battery Control");
}

void OnboardingWindowController::close() { window_->hide(); }

void OnboardingWindowController::present(const char* title) {
    // The step was set (and its view made afresh) just before, also when it stayed the same.
    window_->setWindowTitle(QString::fromUtf8(title));
    if (env_.activation) env_.activation->activate();
    window_->bringToFront();
}

void OnboardingWindowController::showCurrentStep() {
    const OnboardingStep step = state_->step.get();
    window_->setProgressShown(state_->mode.get() == OnboardingMode::full);
    // The length is passed along because the title comes as data and size, with no terminator to
    // rely on.
    window_->progress().setProgress(static_cast<int>(state_->visibleSteps().size()), state_->progressIndex(),
                                    QString::fromUtf8(shortTitle(step).data(), static_cast<qsizetype>(shortTitle(step).size())));
    QWidget* view = nullptr;
    switch (step) {
        case OnboardingStep::welcome: view = makeWelcomeStepView(state_); break;
        case OnboardingStep::permissionsOverview: view = makePermissionsOverviewStepView(state_); break;
        case OnboardingStep::batteryControl: {
            BatteryControlStepView::Actions actions;
            actions.revealApplication = env_.revealApplication;
            // The function may be empty, so it is tested at each call; the lambda holds its own
            // copy and does not reach back into env_.
            actions.copyText = [copy = env_.copyText](const QString& text) {
                if (copy) copy(text.toStdString());
            };
            view = new BatteryControlStepView(state_, std::move(actions));
            break;
        }
        case OnboardingStep::launchAtLogin: view = new LaunchAtLoginStepView(state_, env_.loginItem); break;
        case OnboardingStep::done: view = new DoneStepView(state_); break;
    }
    window_->showStep(view);
}

}  // namespace pelmox
