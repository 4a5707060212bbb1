#pragma once

#include <memory>

#include <QPointer>

#include "Platform/Concurrency/Signal.h"
#include "Views/Settings/SettingsSectionBody.h"

class QSlider;

namespace pelmox {

class ActionButton;
class BatteryControlSettingsController;
class ColorDot;
class HelperPermissionSheet;
class ProgressSpinner;
class SettingsPlainButton;
class SwitchToggle;
class SymbolView;
class TintedPlate;
class TokenLabel;

// The "BATTERY CONTROL" block of the settings panel: the enable switch, the error banner, the
// helper's status with its repair buttons and, while the helper is enabled or awaiting approval,
// the tuning rows, the smart top-off rule editor and the remove button; then the diagnostics row.
// A failed enable may raise the helper permission sheet.
class BatteryControlSettingsView final : public SettingsSectionBody {
  public:
    BatteryControlSettingsView(SettingsPanelController& controller, QWidget* parent = nullptr);
    ~BatteryControlSettingsView() override;

    void refresh() override;

    BatteryControlSettingsController& model() const { return *model_; }
    SwitchToggle* enableSwitch() const { return enableSwitch_; }
    TokenLabel* statusLabel() const { return statusText_; }
    TokenLabel* bannerLabel() const { return bannerText_; }
    QWidget* tuning() const { return tuning_; }
    QSlider* sailingBandSlider() const { return sailingBand_.slider; }
    QSlider* heatThresholdSlider() const { return heatThreshold_.slider; }
    HelperPermissionSheet* permissionSheet() const;
    ActionButton* tryAgainButton() const { return tryAgain_; }

  private:
    struct SliderRow {
        QSlider* slider = nullptr;
        TokenLabel* title = nullptr;
        TokenLabel* value = nullptr;
    };

    QWidget* makeEnableRow(QWidget* parent);
    QWidget* makeBanner(QWidget* parent);
    QWidget* makeStatusRow(QWidget* parent);
    QWidget* makeTuning(QWidget* parent);
    SliderRow makeSlider(QBoxLayout& rows, const char* accessibleLabel, int lowest, int highest, const char* help,
                         void (BatteryControlSettingsController::*store)(double));
    QWidget* makeClamshellRow(QWidget* parent);
    QWidget* makeRemoveRow(QWidget* parent);
    QWidget* makeDiagnosticsRow(QWidget* parent);
    void refreshStatus();
    void refreshTuning();

    std::unique_ptr<BatteryControlSettingsController> model_;
    SwitchToggle* enableSwitch_ = nullptr;
    TintedPlate* banner_ = nullptr;
    TokenLabel* bannerText_ = nullptr;
    QWidget* statusRow_ = nullptr;
    ColorDot* statusDot_ = nullptr;
    TokenLabel* statusText_ = nullptr;
    ActionButton* openLoginItems_ = nullptr;
    ActionButton* resetHelper_ = nullptr;
    ActionButton* tryAgain_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    TokenLabel* adminCaption_ = nullptr;
    QWidget* tuning_ = nullptr;
    SliderRow sailingBand_;
    SliderRow heatThreshold_;
    SwitchToggle* clamshell_ = nullptr;
    TintedPlate* clamshellWarning_ = nullptr;
    SettingsPlainButton* remove_ = nullptr;
    SettingsPlainButton* copy_ = nullptr;
    SymbolView* copySymbol_ = nullptr;
    TokenLabel* copyText_ = nullptr;
    QPointer<HelperPermissionSheet> sheet_;
    Subscription observer_;
};

}  // namespace pelmox
