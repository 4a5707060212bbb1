#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "App/Wiring/WindowControllers.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"
#include "ViewModels/Onboarding/OnboardingState.h"

namespace pelmox {

class ApplicationActivation;
class LoginItemControl;
class StepWindow;

// The set-up window: made once, kept for the life of the process, hidden (never destroyed) by
// finishing or closing. Each opening restarts its step machine: the full flow at the welcome
// step, or battery control alone at its first incomplete step. Every ending (Done, advancing past
// done, the close button) marks onboarding completed and saves the settings. Main thread only.
class OnboardingWindowController final : public OnboardingWindowControl {
  public:
    struct Environment {
        OnboardingState::Environment state;
        std::shared_ptr<LoginItemControl> loginItem;
        ApplicationActivation* activation = nullptr;  // may be null
        std::function<void()> revealApplication;
        std::function<void(const std::string& text)> copyText;
    };

    explicit OnboardingWindowController(Environment environment);
    ~OnboardingWindowController() override;

    void replay() override;
    void showBatteryControlSetup() override;
    // Hides the window.
    void close();

    OnboardingState& state() const { return *state_; }
    StepWindow& window() const { return *window_; }

  private:
    void showCurrentStep();
    void present(const char* title);

    Logger log_{"com.pelmox.app", "Onboarding"};
    Environment env_;
    std::shared_ptr<OnboardingState> state_;
    std::unique_ptr<StepWindow> window_;
    std::vector<Subscription> observers_;
    std::shared_ptr<OnboardingWindowController*> self_ = std::make_shared<OnboardingWindowController*>(this);
};

}  // namespace pelmox
