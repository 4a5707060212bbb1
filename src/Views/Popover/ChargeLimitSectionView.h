#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Popover/ChargeLimitSectionModel.h"
#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

class QVBoxLayout;

namespace pelmox {

class ActionButton;
class ChargeLimitSectionController;
class HelperOutdatedRow;
class ProgressSpinner;
class TokenLabel;

// The content of the popover's "Charge Limit" section, in one of three layouts chosen at every
// render: the battery-control strip while the helper is enabled (with the notice of an outdated
// helper above it), the re-enable prompt, or the limit the system applies with its set-up and
// Battery-settings buttons. While on screen it holds the section's activation of the charge-gate
// reader; it gives it back when hidden or destroyed.
class ChargeLimitSectionView final : public QWidget {
  public:
    ChargeLimitSectionView(std::shared_ptr<ChargeLimitSectionController> controller,
                           BatteryControlStripFactory makeStrip = {}, QWidget* parent = nullptr);
    ~ChargeLimitSectionView() override;

    ChargeLimitLayout shownLayout() const { return *layout_; }
    const ChargeLimitSectionModel& model() const { return model_; }

    // The rows of the layout shown; null where that layout has no such row.
    HelperOutdatedRow* outdatedRow() const { return outdatedRow_; }
    BatteryControlStrip* strip() const { return strip_; }
    TokenLabel* messageLabel() const { return message_; }
    ActionButton* reEnableButton() const { return reEnableButton_; }
    ProgressSpinner* reEnableSpinner() const { return reEnableSpinner_; }
    TokenLabel* errorLabel() const { return error_; }
    TokenLabel* valueLabel() const { return value_; }
    TokenLabel* sublineLabel() const { return subline_; }
    ActionButton* setUpButton() const { return setUpButton_; }
    ActionButton* batterySettingsButton() const { return batterySettingsButton_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void render();
    void build(ChargeLimitLayout layout);
    void buildControl();
    void buildReEnable();
    void buildSystemLimit();
    void fill();
    TokenLabel* addText(double size, double opacity);

    std::shared_ptr<ChargeLimitSectionController> controller_;
    BatteryControlStripFactory makeStrip_;
    QVBoxLayout* rows_ = nullptr;
    std::optional<ChargeLimitLayout> layout_;
    ChargeLimitSectionModel model_;
    HelperOutdatedRow* outdatedRow_ = nullptr;
    BatteryControlStrip* strip_ = nullptr;
    TokenLabel* message_ = nullptr;
    ActionButton* reEnableButton_ = nullptr;
    ProgressSpinner* reEnableSpinner_ = nullptr;
    TokenLabel* error_ = nullptr;
    TokenLabel* value_ = nullptr;
    TokenLabel* subline_ = nullptr;
    ActionButton* setUpButton_ = nullptr;
    ActionButton* batterySettingsButton_ = nullptr;
    Subscription changed_;  // last: ends before the rows go
};

}  // namespace pelmox
