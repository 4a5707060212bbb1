#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "Models/History/CapacityLogEntry.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Dashboard/BatteryHealthCardModel.h"

class QAbstractButton;

namespace pelmox {

class Alerts;
class CellHealthView;
class CycleTrendView;
class HealthTrendView;
class MacOSBatteryHealthProvider;
class PowerViewModel;
class TokenLabel;

// The body of the dashboard's battery-health card: the cells with their balance (only with cell
// readings), the health trend under the breakdown of the system's health figure against the raw
// capacity ratio beside the cycle-count trend, and the identity row of the pack the history
// follows, whose "Got new battery" asks for confirmation and then opens a new battery epoch.
// Follows the view model's reading, display state and epoch and the health provider's figure;
// the host hands it the capacity log. Main thread only; everything given outlives the body.
class BatteryHealthCardBody final : public QWidget {
  public:
    struct Services {
        // Asks before a new battery epoch is opened.
        Alerts* alerts = nullptr;
        // The health figure of the system's battery settings; null: none.
        MacOSBatteryHealthProvider* healthProvider = nullptr;
        // Opens the epoch; empty: the view model's markBatteryReplaced().
        std::function<void()> markBatteryReplaced;
        // The epoch's first day in the identity title; empty: the locale's short date.
        std::function<std::string(WallTime)> dateText;
    };

    BatteryHealthCardBody(PowerViewModel& viewModel, Services services, QWidget* parent = nullptr);
    ~BatteryHealthCardBody() override;

    void setCapacityLog(std::vector<CapacityLogEntry> log);
    // Shows `log` now and each later value; `log` may go before the body.
    void followCapacityLog(Published<std::vector<CapacityLogEntry>>& log);

    const BatteryHealthCardModel& model() const { return model_; }
    HealthTrendView& healthTrend() const { return *healthTrend_; }
    CycleTrendView& cycleTrend() const { return *cycleTrend_; }
    CellHealthView& cells() const { return *cells_; }
    TokenLabel& breakdown() const { return *breakdown_; }
    QWidget& identityRow() const { return *identityRow_; }
    TokenLabel& identityTitle() const { return *identityTitle_; }
    TokenLabel& identitySubtitle() const { return *identitySubtitle_; }
    QAbstractButton& replaceButton() const { return *replaceButton_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildIdentityRow();
    void refresh();
    void confirmReplacement();

    PowerViewModel& viewModel_;
    Services services_;
    BatteryHealthCardModel model_;
    std::vector<CapacityLogEntry> capacityLog_;

    QWidget* cellSection_ = nullptr;
    CellHealthView* cells_ = nullptr;
    TokenLabel* breakdown_ = nullptr;
    HealthTrendView* healthTrend_ = nullptr;
    CycleTrendView* cycleTrend_ = nullptr;
    QWidget* identityRow_ = nullptr;
    TokenLabel* identityTitle_ = nullptr;
    TokenLabel* identitySubtitle_ = nullptr;
    QAbstractButton* replaceButton_ = nullptr;
    // Last: end before the widgets go.
    std::vector<Subscription> observers_;
};

}  // namespace pelmox
