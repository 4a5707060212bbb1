#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/AppInfoTipTrigger.h"
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

class QSpacerItem;
class QVBoxLayout;

namespace pelmox {

class ColorDot;
class EnergyPlotRow;
class EnergyTimeAxis;
class ProcessEnergyBarChartView;
class ProcessEnergyPlotWidget;
class LiveSettings;
class TokenLabel;

// The energy chart of processes or AI agents: value labels and the plot (ProcessEnergyPlotWidget),
// five time labels, the readout row (the instant and each series' value, at the latest instant
// or the hovered one), the data-quality caption and the energy bars; the placeholder plot with
// "Collecting data…" while no consumer qualifies. ProcessEnergyChartModel derives every text.
// Hosts assign new inputs whenever their model publishes; a change of the idle-time setting
// redraws at once. Texts follow the text scale; names are plain text. Main thread only;
// `settings` must outlive the view.
class ProcessEnergyChartView final : public QWidget {
  public:
    struct Options {
        std::shared_ptr<Clock> clock;          // null: the system clock
        AppInfoTipTrigger::Describe describe;  // the bars' application tips; empty: none
    };

    explicit ProcessEnergyChartView(LiveSettings& settings, Options options = {},
                                    QWidget* parent = nullptr);
    ~ProcessEnergyChartView() override;

    void setInputs(ProcessEnergyChartInputs inputs);
    const ProcessEnergyChartModel& model() const { return *model_; }
    ProcessEnergyPlotWidget& plot() const { return *plot_; }

  private:
    void rebuild(ProcessEnergyChartInputs inputs);
    void showReadout();
    QWidget* makeReadoutRow();
    // Keeps the gaps above and below the plot row at 10 points while its value labels reach
    // past it.
    void updatePlotRowSpacing();

    LiveSettings& settings_;
    Options options_;
    std::unique_ptr<ProcessEnergyChartModel> model_;

    EnergyPlotRow* plotRow_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QSpacerItem* belowPlotRow_ = nullptr;
    ProcessEnergyPlotWidget* plot_ = nullptr;
    EnergyTimeAxis* timeAxis_ = nullptr;
    TokenLabel* readoutTime_ = nullptr;
    struct ReadoutItem {
        QWidget* item = nullptr;
        ColorDot* dot = nullptr;
        TokenLabel* value = nullptr;
    };
    std::vector<ReadoutItem> readoutItems_;
    TokenLabel* quality_ = nullptr;
    ProcessEnergyBarChartView* bars_ = nullptr;
    // Last: ends before the widgets go.
    Subscription settingsObserver_;
};

}  // namespace pelmox
