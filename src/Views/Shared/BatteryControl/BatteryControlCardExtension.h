#pragma once

#include <functional>
#include <memory>

#include <QPointer>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"
#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pelmox {

class BatteryControlActionRow;
class BatteryControlEstimateRow;
class BatteryControlModeBanner;
class BatteryControlNoticeRow;
class HelperPermissionSheet;
class DischargeStatusRow;
class ChargeLimitGauge;
class TokenLabel;

// The battery-control strip that the dashboard's charge-limit card (regular) and the popover's
// charge-limit section (compact) embed: the mode banner (regular only), the charge-limit gauge
// with the charge ceiling and the sailing band under it, the action row, and the rows under it.
// Its controller holds the state and talks to the helper; the strip tells it when it comes on
// screen and leaves it, and asks the preflight question when the controller wants it answered.
// Main thread only.
class BatteryControlCardExtension final : public BatteryControlStrip {
public:
    BatteryControlCardExtension(BatteryControlStripController::Sources sources,
                                std::function<void()> onChargeLimitCommit = {}, QWidget* parent = nullptr);
    ~BatteryControlCardExtension() override;

    void setInputs(const BatteryControlStripInputs& inputs) override;

    BatteryControlStripController& controller() const { return *controller_; }
    BatteryControlModeBanner* modeBanner() const { return banner_; }
    ChargeLimitGauge* gauge() const { return gauge_; }
    TokenLabel* ceilingLabel() const { return ceiling_; }
    TokenLabel* sailingBandLabel() const { return sailingBand_; }
    // The force-discharge and top-up pills.
    BatteryControlActionRow* actionRow() const { return actionRow_; }
    BatteryControlNoticeRow* clamshellRow() const { return clamshellRow_; }
    DischargeStatusRow* dischargeStatusRow() const { return dischargeStatus_; }
    BatteryControlNoticeRow* abortRow() const { return abortRow_; }
    BatteryControlNoticeRow* errorRow() const { return errorRow_; }
    BatteryControlNoticeRow* warningRow() const { return warningRow_; }
    BatteryControlNoticeRow* heatPauseRow() const { return heatPauseRow_; }
    BatteryControlNoticeRow* blockedRow() const { return blockedRow_; }
    BatteryControlEstimateRow* estimateRow() const { return estimateRow_; }
    // The question before a forced discharge, while it is asked.
    HelperPermissionSheet* preflightDialog() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSliderRow();
    void render();
    void presentPreflight();

    std::unique_ptr<BatteryControlStripController> controller_;
    BatteryControlModeBanner* banner_ = nullptr;
    ChargeLimitGauge* gauge_ = nullptr;
    TokenLabel* ceiling_ = nullptr;
    TokenLabel* sailingBand_ = nullptr;
    BatteryControlActionRow* actionRow_ = nullptr;
    BatteryControlNoticeRow* clamshellRow_ = nullptr;
    DischargeStatusRow* dischargeStatus_ = nullptr;
    BatteryControlNoticeRow* abortRow_ = nullptr;
    BatteryControlNoticeRow* errorRow_ = nullptr;
    BatteryControlNoticeRow* warningRow_ = nullptr;
    BatteryControlNoticeRow* heatPauseRow_ = nullptr;
    BatteryControlNoticeRow* blockedRow_ = nullptr;
    BatteryControlEstimateRow* estimateRow_ = nullptr;
    QPointer<HelperPermissionSheet> preflight_;
    Subscription changed_;  // last: ends before the rows go
};

// Makes strips over `sources` (the announcer is each strip's own).
BatteryControlStripFactory makeBatteryControlStripFactory(BatteryControlStripController::Sources sources);

}  // namespace pelmox
