#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/ChargeLimitCardModel.h"
#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pelmox {

class ActionButton;
class ChargeLimitCardController;
class ChargeLimitPillBadge;
class ChargeLimitShortcutSheet;
class HelperOutdatedRow;
class ProgressSpinner;
class TintedPlate;
class TokenLabel;

// The dashboard's "chargeLimit" card: the status pill, then either the battery-control strip
// (helper enabled) or the system's own limit with its sentence, the buttons to System Settings
// and the Shortcuts, and the call to action that leads to the helper; the conflict chip, the
// outdated-helper notice and a short-lived toast under either. Below 360 points of width it
// leaves out its second buttons and the chip. While on screen it holds the card's activation of
// the charge-gate reader; it gives it back when hidden or destroyed. Main thread only.
class ChargeLimitCardView final : public QWidget {
public:
    ChargeLimitCardView(std::shared_ptr<ChargeLimitCardController> controller,
                        BatteryControlStripFactory makeStrip = {}, QWidget* parent = nullptr);
    ~ChargeLimitCardView() override;

    ChargeLimitCardController& controller() const { return *controller_; }
    const ChargeLimitCardModel& model() const { return model_; }

    ChargeLimitPillBadge* pill() const { return pill_; }
    BatteryControlStrip* strip() const { return strip_; }
    TokenLabel* valueLabel() const { return value_; }
    TokenLabel* sublineLabel() const { return subline_; }
    ActionButton* batterySettingsButton() const { return batterySettingsButton_; }
    ActionButton* softwareUpdateButton() const { return softwareUpdateButton_; }
    ActionButton* chargeToFullButton() const { return chargeToFullButton_; }
    ActionButton* runShortcutButton() const { return runShortcutButton_; }
    TokenLabel* breadcrumbLabel() const { return breadcrumb_; }
    TintedPlate* reEnableBox() const { return reEnableBox_; }
    TokenLabel* reEnableMessageLabel() const { return reEnableMessage_; }
    ActionButton* reEnableButton() const { return reEnableButton_; }
    TokenLabel* enableErrorLabel() const { return enableError_; }
    TintedPlate* advancedBox() const { return advancedBox_; }
    ActionButton* setUpButton() const { return setUpButton_; }
    ActionButton* notNowButton() const { return notNowButton_; }
    TintedPlate* conflictChip() const { return conflictChip_; }
    TokenLabel* conflictMessageLabel() const { return conflictMessage_; }
    ActionButton* conflictButton() const { return conflictButton_; }
    HelperOutdatedRow* outdatedRow() const { return outdatedRow_; }
    TokenLabel* toastLabel() const { return toast_; }
    // The shortcut sheet while it is presented.
    ChargeLimitShortcutSheet* shortcutSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildReadOnly(QVBoxLayout& rows);
    void buildActionRow(QVBoxLayout& rows);
    void buildReEnable(QVBoxLayout& rows);
    void buildAdvanced(QVBoxLayout& rows);
    void buildConflictChip(QVBoxLayout& rows);
    TokenLabel* addText(QWidget* parent, double size, double opacity, const Color& color);
    void render();
    void fillReadOnly();
    void presentSheet(bool shown);

    std::shared_ptr<ChargeLimitCardController> controller_;
    BatteryControlStripFactory makeStrip_;
    ChargeLimitCardModel model_;
    QVBoxLayout* rows_ = nullptr;
    ChargeLimitPillBadge* pill_ = nullptr;
    BatteryControlStrip* strip_ = nullptr;
    QWidget* readOnly_ = nullptr;
    TokenLabel* value_ = nullptr;
    TokenLabel* subline_ = nullptr;
    ActionButton* batterySettingsButton_ = nullptr;
    ActionButton* softwareUpdateButton_ = nullptr;
    ActionButton* chargeToFullButton_ = nullptr;
    ActionButton* runShortcutButton_ = nullptr;
    TokenLabel* breadcrumb_ = nullptr;
    TintedPlate* reEnableBox_ = nullptr;
    TokenLabel* reEnableMessage_ = nullptr;
    ProgressSpinner* reEnableSpinner_ = nullptr;
    ActionButton* reEnableButton_ = nullptr;
    TokenLabel* enableError_ = nullptr;
    TintedPlate* advancedBox_ = nullptr;
    ActionButton* setUpButton_ = nullptr;
    ActionButton* notNowButton_ = nullptr;
    TintedPlate* conflictChip_ = nullptr;
    TokenLabel* conflictMessage_ = nullptr;
    ActionButton* conflictButton_ = nullptr;
    HelperOutdatedRow* outdatedRow_ = nullptr;
    TokenLabel* toast_ = nullptr;
    QPointer<ChargeLimitShortcutSheet> sheet_;
    Subscription changed_;  // last: ends before the rows go
};

}  // namespace pelmox
