#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

namespace pelmox {

class ChartPlotArea;
class ComponentPowerForecastStrip;
class ComponentPowerInstrumentStrip;
class ComponentPowerStatRow;
class LiveSettings;
class TokenLabel;

// The component power chart: the instrument strip of live cells with the AVG / SESSION /
// LIFETIME row and the DC IN / BATT row, the plot of per-component power over the host's window
// (stacked or as outlines as the settings say) and the forecast lines; "Collecting data…"
// instead with fewer than two samples. A click on a series cell shows that series alone, a
// second click or one on TOTAL shows every series again; the choice lasts as long as the view.
// It owns its model, so its derived series are its own: a host that hands the same samples
// again, a resize, a repaint or a new isolation derives nothing. Changes of the idle-time,
// smoothing and stacking settings redraw it. Main thread only; `settings` must outlive the view.
class ComponentPowerChartView final : public QWidget {
  public:
    explicit ComponentPowerChartView(LiveSettings& settings, QWidget* parent = nullptr);
    ~ComponentPowerChartView() override;

    void setInputs(ComponentPowerChartInputs inputs);
    const ComponentPowerChartModel& model() const { return model_; }
    // Shows the series of `id` alone, or every series (none); as a click on the strip does.
    void setIsolation(std::optional<std::string> id);

  private:
    void refresh();

    LiveSettings& settings_;
    ComponentPowerChartModel model_;
    TokenLabel* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
    ComponentPowerInstrumentStrip* strip_ = nullptr;
    ComponentPowerStatRow* secondaryRow_ = nullptr;
    ComponentPowerStatRow* directionalRow_ = nullptr;
    ChartPlotArea* chartArea_ = nullptr;
    ComponentPowerForecastStrip* forecastStrip_ = nullptr;
    // Last: ends before the widgets go.
    Subscription settingsObserver_;
};

}  // namespace pelmox
