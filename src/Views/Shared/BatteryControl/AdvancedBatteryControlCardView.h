/*
 * Declares a card widget that shows controller state through child widgets and reaches them again
 * through stored pointers. The build functions create one part each, and the render functions
 * refresh them. The controller is shared with other owners, while the subscription to it belongs
 * to the card alone. Member order matters here, because it decides what is torn down first.
 */
#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "Models/Settings/TopOffRule.h"
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

#include "Platform/Concurrency/Signal.h"

// Forward declarations are enough for types held by pointer or reference. TopOffRulesPopover needs
// its full header, because QPointer casts to it in the inline accessor below, and Subscription is
// held by value.
class QAbstractButton;
class QSlider;
class QVBoxLayout;

namespace pelmox {

class ActionButton;
class AdvancedBatteryControlCardController;
class SymbolView;
class TemperatureGradientBar;
class TemperatureSparklineCanvas;
class TemperatureStatusChip;
class TokenLabel;
class TriggerTileButton;

// The dashboard's "Advanced Battery Control" card: while the helper is enabled the temperature
// pause, the scheduled top-off with its three trigger tiles, and the recent temperature chart;
// otherwise one row that leads to the battery-control setup. Renders whenever its controller
// says something changed. Main thread only.
class AdvancedBatteryControlCardView final : public QWidget {
public:
    explicit AdvancedBatteryControlCardView(std::shared_ptr<AdvancedBatteryControlCardController> controller,
                                            QWidget* parent = nullptr);
    ~AdvancedBatteryControlCardView() override;

    // Dereferences without a check, so the card must be built with a non-null controller.
    AdvancedBatteryControlCardController& controller() const { return *controller_; }

    QAbstractButton* helperDisabledRow() const { return disabledRow_; }
    TokenLabel* helperDisabledText() const { return disabledText_; }
    QWidget* sections() const { return sections_; }
    TemperatureStatusChip* chip() const { return chip_; }
    TokenLabel* readingLabel() const { return reading_; }
    TokenLabel* resumeLabel() const { return resume_; }
    TemperatureGradientBar* gradientBar() const { return bar_; }
    QSlider* thresholdSlider() const { return threshold_.slider; }
    QSlider* hysteresisSlider() const { return hysteresis_.slider; }
    QSlider* sailingBandSlider() const { return sailingBand_.slider; }
    TokenLabel* thresholdValue() const { return threshold_.value; }
    TriggerTileButton* calendarTile() const { return calendarTile_; }
    TriggerTileButton* geofenceTile() const { return geofenceTile_; }
    TriggerTileButton* manualTile() const { return manualTile_; }
    ActionButton* editRulesButton() const { return editRules_; }
    TokenLabel* scaleLabel() const { return scale_; }
    TokenLabel* placeholderLabel() const { return placeholder_; }
    QWidget* chart() const { return chart_; }
    TemperatureSparklineCanvas* sparkline() const { return sparkline_; }
    TokenLabel* sparklineValue() const { return sparklineValue_; }
    // The Calendar or Geofence tile's rule popover while it is open.
    TopOffRulesPopover* rulesPopover() const { return rulesPopover_.data(); }
    void showRulesPopover(TopOffRule::Kind kind);

private:
    // One slider with the label that shows its value. Both pointers are null until the row is
    // built, and so are the accessors that read through them.
    struct SliderRow {
        TokenLabel* value = nullptr;
        QSlider* slider = nullptr;
    };

    void buildDisabledRow(QVBoxLayout& column);
    QWidget* buildTemperaturePause();
    QWidget* buildScheduledTopOff();
    QWidget* buildRecentTemperature();
    // The limits are whole numbers because QSlider counts in ints, while the setter named by store
    // takes a double. Passing the setter as a member pointer lets one function serve different
    // settings.
    SliderRow sliderRow(QVBoxLayout& column, const char* label, int lowest, int highest,
                        void (AdvancedBatteryControlCardController::*store)(double));
    void render();
    void renderTemperaturePause();
    void renderScheduledTopOff();
    void renderRecentTemperature();

    std::shared_ptr<AdvancedBatteryControlCardController> controller_;
    QAbstractButton* disabledRow_ = nullptr;
    SymbolView* disabledWand_ = nullptr;
    TokenLabel* disabledText_ = nullptr;
    QWidget* sections_ = nullptr;
    SymbolView* pauseSymbol_ = nullptr;
    TemperatureStatusChip* chip_ = nullptr;
    TokenLabel* reading_ = nullptr;
    TokenLabel* resume_ = nullptr;
    TemperatureGradientBar* bar_ = nullptr;
    SliderRow threshold_;
    SliderRow hysteresis_;
    SliderRow sailingBand_;
    ActionButton* editRules_ = nullptr;
    TriggerTileButton* calendarTile_ = nullptr;
    TriggerTileButton* geofenceTile_ = nullptr;
    TriggerTileButton* manualTile_ = nullptr;
    TokenLabel* scale_ = nullptr;
    TokenLabel* placeholder_ = nullptr;
    QWidget* chart_ = nullptr;
    TemperatureSparklineCanvas* sparkline_ = nullptr;
    TokenLabel* sparklineValue_ = nullptr;
    // Turns null by itself when the popover is destroyed, so rulesPopover() cannot return a
    // dangling pointer.
    QPointer<TopOffRulesPopover> rulesPopover_;
    // Members are destroyed in reverse order of declaration, so this one goes first, while
    // controller_ is still held; the child widgets go later, in the QWidget destructor. A new
    // member belongs above it.
    Subscription changed_;  // last: ends before the widgets go
};

}  // namespace pelmox
