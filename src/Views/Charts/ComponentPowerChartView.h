#pragma once

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

namespace pelmox {

class ChartPlotArea;
class SettingsManager;

// The component power chart: per-component power over the host's window of samples, stacked or
// as outlines as the settings say, with the watt scale and time labels. It owns its model, so
// its derived series are its own: a host that hands the same samples again, a resize or a
// repaint derives nothing. Changes of the idle-time, smoothing and stacking settings redraw it.
// Main thread only; `settings` must outlive the view.
class ComponentPowerChartView final : public QWidget {
  public:
    explicit ComponentPowerChartView(SettingsManager& settings, QWidget* parent = nullptr);
    ~ComponentPowerChartView() override;

    void setInputs(ComponentPowerChartInputs inputs);
    const ComponentPowerChartModel& model() const { return model_; }

  private:
    void refresh();

    SettingsManager& settings_;
    ComponentPowerChartModel model_;
    ChartPlotArea* chartArea_ = nullptr;
    // Last: ends before the widgets go.
    Subscription settingsObserver_;
};

}  // namespace pelmox
