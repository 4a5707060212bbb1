#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Onboarding/BatteryControlStepModel.h"

class QVBoxLayout;

namespace pelmox {

class StepSymbol;
class StepFrame;
class TintedPlate;
class TokenLabel;

// The battery-control step: what battery control does, the helper's installation as a live
// three-row checklist, at most one card for a stuck installation, the last error, and "Skip
// for now". Follows its model; everything it shows is rebuilt from it after each change.
class BatteryControlStepView final : public QWidget {
  public:
    struct Actions {
        // Opens the folder that holds the running program in the desktop's file manager.
        std::function<void()> revealApplication;
        // Puts `text` on the clipboard as plain text.
        std::function<void(const QString& text)> copyText;
    };

    BatteryControlStepView(std::shared_ptr<OnboardingState> state, Actions actions, QWidget* parent = nullptr);

    BatteryControlStepModel& model() const { return *model_; }
    StepFrame& frame() const { return *frame_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct ChecklistRow;

    void refresh();
    QWidget* makeRecoveryCard(BatteryControlStepModel::RecoveryCard card);

    std::shared_ptr<BatteryControlStepModel> model_;
    Actions actions_;
    StepFrame* frame_ = nullptr;
    StepSymbol* stepSymbol_ = nullptr;
    std::vector<std::shared_ptr<ChecklistRow>> rows_;
    QVBoxLayout* recoveryHolder_ = nullptr;
    QWidget* recovery_ = nullptr;
    BatteryControlStepModel::RecoveryCard shownCard_ = BatteryControlStepModel::RecoveryCard::none;
    TintedPlate* errorBanner_ = nullptr;
    TokenLabel* errorText_ = nullptr;
    Subscription modelObservation_;
    bool appeared_ = false;
};

}  // namespace pelmox
