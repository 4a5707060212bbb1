#pragma once

#include <memory>
#include <optional>

#include "App/Wiring/WindowControllers.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardEnvironment.h"

namespace pelmox {

class StepWindow;

// The MCP set-up wizard's floating window "Connect an AI Assistant": made once, on the first
// request, and kept; closing only hides it. Each step's view is made anew when its step is
// entered; "Finish" hides the window. Main thread only.
class MCPSetupWizardWindowController final : public MCPSetupWizardControl {
  public:
    explicit MCPSetupWizardWindowController(MCPSetupWizardEnvironment environment);
    ~MCPSetupWizardWindowController() override;

    void reset() override { state_.reset(); }
    void bringToFront() override;
    // reset(), then in front: what every request for the wizard does.
    void show();
    void close();

    MCPSetupWizardState& state() { return state_; }
    StepWindow& window() const { return *window_; }

  private:
    void showCurrentStep();

    MCPSetupWizardEnvironment env_;
    MCPSetupWizardState state_;
    std::unique_ptr<StepWindow> window_;
    std::optional<MCPSetupWizardState::Step> shown_;
    bool placed_ = false;
    Subscription stateObserver_;
};

}  // namespace pelmox
