/*
 * Keeps the page on screen in line with the wizard state. Buttons in the step views change state_,
 * its changed signal comes back here, and showCurrentStep() swaps in a view built for the new
 * step. The views hold references to state_ and env_, so both have to outlive the window.
 */
#include "Views/MCPSetupWizard/MCPSetupWizardWindowController.h"

#include "Views/MCPSetupWizard/MCPConnectStepView.h"
#include "Views/MCPSetupWizard/MCPWizardSteps.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Shared/SetupSteps/StepWindow.h"

namespace pelmox {

using Step = MCPSetupWizardState::Step;

MCPSetupWizardWindowController::MCPSetupWizardWindowController(MCPSetupWizardEnvironment environment)
    : env_(std::move(environment)),
      state_(env_.defaults, env_.notifications),
      window_(std::make_unique<StepWindow>(QStringLiteral("Connect an AI Assistant"))) {
    window_->setObjectName(QStringLiteral("MCPSetupWizardWindow"));
    state_.onFinished = [this] { close(); };
    // A new step view only when the step changes; the switch is the enable step's own business.
    stateObserver_ = state_.changed.connect([this] {
        if (shown_ != state_.step()) showCurrentStep();
    });
    showCurrentStep();
}

// Defaulted here and not in the header, where StepWindow is just a forward declaration and the
// unique_ptr could not delete it.
MCPSetupWizardWindowController::~MCPSetupWizardWindowController() = default;

void MCPSetupWizardWindowController::bringToFront() {
    // Placed once, so later requests leave the window where the user has moved it.
    if (!placed_) {
        window_->placeOnScreen();
        placed_ = true;
    }
    window_->bringToFront();
}

void MCPSetupWizardWindowController::show() {
    reset();
    bringToFront();
}

void MCPSetupWizardWindowController::close() { window_->hide(); }

void MCPSetupWizardWindowController::showCurrentStep() {
    const Step step = state_.step();
    // Recorded before the view is built, so a changed signal raised meanwhile finds shown_ up to
    // date and does not build the step twice.
    shown_ = step;
    window_->progress().setProgress(static_cast<int>(MCPSetupWizardState::visibleSteps.size()), state_.progressIndex(),
                                    QString::fromUtf8(MCPSetupWizardState::shortTitle(step).data(),
                                                      static_cast<qsizetype>(MCPSetupWizardState::shortTitle(step).size())));
    switch (step) {
    case Step::welcome: window_->showStep(makeMCPWelcomeStep(state_)); break;
    case Step::enableServer: window_->showStep(new MCPEnableStepView(state_, env_)); break;
    case Step::connect: window_->showStep(new MCPConnectStepView(state_, env_)); break;
    case Step::done: window_->showStep(makeMCPDoneStep(state_)); break;
    }
}

}  // namespace pelmox
