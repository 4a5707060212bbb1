#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class LaunchAtLoginStepModel;
class LoginItemControl;
class StepSymbol;
class OnboardingState;
class StepFrame;
class SwitchToggle;
class TintedPlate;
class TokenLabel;

// The launch-at-login step: one switch, started from the login item's real state; "Continue"
// only with it on.
class LaunchAtLoginStepView final : public QWidget {
  public:
    LaunchAtLoginStepView(const std::shared_ptr<OnboardingState>& state, std::shared_ptr<LoginItemControl> loginItem,
                          QWidget* parent = nullptr);
    ~LaunchAtLoginStepView() override;

    LaunchAtLoginStepModel& model() const { return *model_; }
    StepFrame& frame() const { return *frame_; }
    SwitchToggle& toggle() const { return *toggle_; }

  private:
    void refresh();

    std::unique_ptr<LaunchAtLoginStepModel> model_;
    StepFrame* frame_ = nullptr;
    SwitchToggle* toggle_ = nullptr;
    TintedPlate* errorBox_ = nullptr;
    TokenLabel* errorText_ = nullptr;
    Subscription modelObservation_;
};

// The done step: its texts follow the mode and, battery control only, the helper's status live.
class DoneStepView final : public QWidget {
  public:
    explicit DoneStepView(std::shared_ptr<OnboardingState> state, QWidget* parent = nullptr);

    StepFrame& frame() const { return *frame_; }

  private:
    void refresh();

    std::shared_ptr<OnboardingState> state_;
    StepFrame* frame_ = nullptr;
    StepSymbol* stepSymbol_ = nullptr;
    QWidget* tips_ = nullptr;
    Subscription helperObservation_;
};

}  // namespace pelmox
