#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"
#include "Views/BatteryControl/BatteryControlStrip.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pelmox {

class BatteryControlModeBanner;
class BatteryControlNoticeRow;
class ChargeLimitGauge;
class TokenLabel;

// The battery-control strip that the dashboard's charge-limit card (regular) and the popover's
// charge-limit section (compact) embed: the mode banner (regular only), the charge-limit gauge
// with the charge ceiling and the sailing band under it, the action row, and the rows under it.
// Its controller holds the state and talks to the helper; the strip tells it when it comes on
// screen and leaves it. Main thread only.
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
    // Where the action buttons go; hidden while it holds none.
    QWidget* actionRow() const { return actionRow_; }
    BatteryControlNoticeRow* errorRow() const { return errorRow_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSliderRow();
    QWidget* buildActionRow();
    void render();

    std::unique_ptr<BatteryControlStripController> controller_;
    BatteryControlModeBanner* banner_ = nullptr;
    ChargeLimitGauge* gauge_ = nullptr;
    TokenLabel* ceiling_ = nullptr;
    TokenLabel* sailingBand_ = nullptr;
    QWidget* actionRow_ = nullptr;
    QHBoxLayout* actionButtons_ = nullptr;
    BatteryControlNoticeRow* errorRow_ = nullptr;
    Subscription changed_;  // last: ends before the rows go
};

// Makes strips over `sources` (the announcer is each strip's own).
BatteryControlStripFactory makeBatteryControlStripFactory(BatteryControlStripController::Sources sources);

}  // namespace pelmox
