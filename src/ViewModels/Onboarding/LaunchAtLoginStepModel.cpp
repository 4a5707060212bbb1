/*
 * Carries a flip of the launch-at-login switch through to the login item and the settings record,
 * and lets the step pass once continuing is allowed.
 */
#include "ViewModels/Onboarding/LaunchAtLoginStepModel.h"

#include "Models/Settings/LiveSettings.h"
#include "Services/Lifecycle/LoginItemControl.h"
#include "ViewModels/Onboarding/OnboardingState.h"

namespace pelmox {

// The later initialisers read the member loginItem_, since the parameter is already moved from;
// this relies on loginItem_ being declared before isEnabled_ and unavailable_.
LaunchAtLoginStepModel::LaunchAtLoginStepModel(OnboardingState& state, std::shared_ptr<LoginItemControl> loginItem)
    : state_(state),
      loginItem_(std::move(loginItem)),
      isEnabled_(loginItem_ && loginItem_->isEnabled()),
      unavailable_(loginItem_ ? loginItem_->unavailableReason() : std::nullopt) {}

void LaunchAtLoginStepModel::setEnabled(bool wanted) {
    if (!loginItem_) return;
    isEnabled_ = wanted;
    if (auto error = loginItem_->setEnabled(wanted)) {
        lastError_ = std::move(error);
        isEnabled_ = loginItem_->isEnabled();
    } else {
        lastError_.reset();
        loginItem_->setUserDisabled(!wanted);
        // Read back because the system may not report what was asked: wanted true with a reported
        // false stores false.
        const bool system = loginItem_->isEnabled();
        isEnabled_ = system;
        LiveSettings& settings = state_.settingsManager();
        settings.settings.modify([system](PelmoxSettings& record) { record.launchAtLogin = system; });
        settings.save();
    }
    changed.emit();
}

void LaunchAtLoginStepModel::pressContinue() {
    if (!continueEnabled()) return;
    state_.moveOn(OnboardingStep::launchAtLogin);
}

void LaunchAtLoginStepModel::pressBack() { state_.goBack(); }

}  // namespace pelmox
