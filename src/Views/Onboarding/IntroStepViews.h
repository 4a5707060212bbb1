#pragma once

#include <memory>

class QWidget;

namespace pelmox {

class OnboardingState;
class StepFrame;

// the welcome step: the symbol grows and fades in as the step is entered (at once with reduced
// motion), over four bullets; "Get started" moves on.
StepFrame* makeWelcomeStepView(const std::shared_ptr<OnboardingState>& state, QWidget* parent = nullptr);

// The permissions overview: the privacy promise and the four permissions Pelmox may ask for
// later, when and why; "Got it" moves on, "Back" returns.
StepFrame* makePermissionsOverviewStepView(const std::shared_ptr<OnboardingState>& state, QWidget* parent = nullptr);

}  // namespace pelmox
