#pragma once

#include <QWidget>

namespace pelmox {

class ChartTimelineRow;
class ComponentPowerChartModel;
class TokenLabel;

// The component power chart's plot area: the column of three watt labels left of the plot canvas
// (ComponentPowerPlot), and beneath them the five time labels, lined up with the canvas and
// tilted with a 20 pt margin in the compact (popover) layout. Reads `model` at each refresh and
// paint; the model must outlive the area. Main thread only.
class ComponentPowerChartArea final : public QWidget {
  public:
    explicit ComponentPowerChartArea(const ComponentPowerChartModel& model,
                                     QWidget* parent = nullptr);

    // Takes the model's current labels and repaints the plot.
    void refresh();

  private:
    const ComponentPowerChartModel& model_;
    TokenLabel* topLabel_ = nullptr;
    TokenLabel* middleLabel_ = nullptr;
    TokenLabel* bottomLabel_ = nullptr;
    QWidget* plot_ = nullptr;
    ChartTimelineRow* timeRow_ = nullptr;
};

}  // namespace pelmox
