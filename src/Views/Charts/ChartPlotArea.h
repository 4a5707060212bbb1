#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/ChartScale.h"
#include "ViewModels/Charts/ChartTimeLabels.h"

namespace pelmox {

class ChartTimelineRow;
class TokenLabel;

// The plot area of the component power and power flow charts: a column of three watt labels
// (top, middle, bottom) left of the plot canvas, and beneath them the five time labels, lined up
// with the canvas and, in the compact (popover) layout, tilted with 8 pt above and 12 pt below.
// The watt column ends `plotBottomInset` above the canvas's bottom, where the plot's lowest value
// lies. Takes `plot` as its child. Main thread only.
class ChartPlotArea final : public QWidget {
  public:
    ChartPlotArea(QWidget* plot, double yAxisWidth, double chartMinHeight, double plotBottomInset,
                  QWidget* parent = nullptr);

    // Shows these labels (no time row without time labels) and repaints the plot.
    void refresh(const ChartScale::WattLabels& watts, std::vector<ChartTimeLabels::Label> times,
                 bool compact);
    QWidget* plot() const { return plot_; }

  private:
    double yAxisWidth_;
    TokenLabel* topLabel_ = nullptr;
    TokenLabel* middleLabel_ = nullptr;
    TokenLabel* bottomLabel_ = nullptr;
    QWidget* plot_ = nullptr;
    ChartTimelineRow* timeRow_ = nullptr;
};

}  // namespace pelmox
