#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class LoginItemControl;
class OnboardingState;

// The launch-at-login step: the switch starts from the login item's real state each time the
// step is entered. A copy that cannot be a login item at all (one run from where it was built)
// says so from the start and lets the person continue without it. A person's change asks the login item; on success the settings record takes
// the system's state and the opt-out is written as the General settings write it (set after a
// successful off, cleared after a successful on), so an off here is not undone at the next
// launch; on failure the error shows and the switch goes back to the system's state. Main
// thread only.
class LaunchAtLoginStepModel {
  public:
    LaunchAtLoginStepModel(OnboardingState& state, std::shared_ptr<LoginItemControl> loginItem);

    bool isEnabled() const { return isEnabled_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    // Why this copy cannot start at login; none when it can.
    const std::optional<std::string>& unavailableReason() const { return unavailable_; }
    bool continueEnabled() const { return isEnabled_ || unavailable_.has_value(); }

    // A person flipped the switch to `wanted`.
    void setEnabled(bool wanted);
    void pressContinue();
    void pressBack();

    // After every change of the switch or the error.
    Signal<> changed;

  private:
    OnboardingState& state_;
    std::shared_ptr<LoginItemControl> loginItem_;
    bool isEnabled_ = false;
    std::optional<std::string> unavailable_;
    std::optional<std::string> lastError_;
};

}  // namespace pelmox
