#pragma once

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardEnvironment.h"

namespace pelmox {

class ColorDot;
class MCPSetupWizardState;
class StepFrame;
class SwitchToggle;
class TokenLabel;

// The welcome step: what assistants get, and four prompts to try.
QWidget* makeMCPWelcomeStep(MCPSetupWizardState& state);
// The closing step: the success mark and three tips; "Finish" closes the wizard.
QWidget* makeMCPDoneStep(MCPSetupWizardState& state);

// The enable-server step: the server switch with its status, and what assistants may do.
// "Continue" follows the wizard's switch at once; the status follows the server's notifications.
class MCPEnableStepView final : public QWidget {
  public:
    MCPEnableStepView(MCPSetupWizardState& state, const MCPSetupWizardEnvironment& environment,
                      QWidget* parent = nullptr);

  private:
    QWidget* makeServerCard();
    void refresh();

    MCPSetupWizardState& state_;
    const MCPSetupWizardEnvironment& env_;
    StepFrame* frame_ = nullptr;
    SwitchToggle* toggle_ = nullptr;
    ColorDot* dot_ = nullptr;
    TokenLabel* status_ = nullptr;
    Subscription stateObserver_;
    Subscription serverObserver_;
};

}  // namespace pelmox
