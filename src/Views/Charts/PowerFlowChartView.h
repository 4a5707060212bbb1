#pragma once

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"

namespace pelmox {

class ChartPlotArea;
class PowerFlowHeaderRow;
class LiveSettings;
class TokenLabel;

// The power flow chart: power coming in above the zero line, the load below it and the
// battery's net power as a line and area coloured by its state, over the host's window of
// samples; above the plot the header cells, below it the forecast readout when the host has one.
// "Collecting data…" instead with fewer than two samples. It owns its model, so its derived
// series are its own: a host that hands the same samples again, a resize or a repaint derives
// nothing. Changes of the idle-time and smoothing settings redraw it. The plot is one accessible
// element, "Power flow over time", whose description is the spoken summary. Main thread only;
// `settings` must outlive the view.
class PowerFlowChartView final : public QWidget {
  public:
    explicit PowerFlowChartView(LiveSettings& settings, QWidget* parent = nullptr);
    ~PowerFlowChartView() override;

    void setInputs(PowerFlowChartInputs inputs);
    const PowerFlowChartModel& model() const { return model_; }

  private:
    void refresh();
    void showForecast();

    LiveSettings& settings_;
    PowerFlowChartModel model_;
    TokenLabel* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
    PowerFlowHeaderRow* topRow_ = nullptr;
    ChartPlotArea* chartArea_ = nullptr;
    QWidget* forecast_ = nullptr;
    TokenLabel* headline_ = nullptr;
    TokenLabel* detail_ = nullptr;
    // Last: ends before the widgets go.
    Subscription settingsObserver_;
};

}  // namespace pelmox
