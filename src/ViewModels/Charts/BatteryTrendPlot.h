#pragma once

#include <optional>
#include <vector>

#include "ViewModels/Charts/BatteryTrendModel.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The plot of a battery trend chart for one canvas size: a faint background, horizontal grid
// lines on the value axis, four vertical lines, the cycle chart's dashed design line, the data
// line with the area under it, dots up to 60 days, and the dashed straight extension of the
// forecast's slope into the right third. The days sit evenly spaced by index, not by time.
// Computed afresh for every paint; draws no text.
struct BatteryTrendPlot {
    CanvasSize size;
    BatteryTrendAxis axis;
    double plotWidth = 0;
    std::vector<CanvasPoint> points;  // one per day
    std::vector<double> gridValues;   // horizontal grid lines, in axis units
    std::optional<double> designY;    // the design cycle count's line
    bool dots = false;
    std::optional<CanvasPoint> forecastEnd;  // from the last point
    Color color = SystemColors::primary();

    // Empty (nothing to draw) with fewer than two days or no positive axis range.
    static BatteryTrendPlot make(const BatteryTrendModel& model, CanvasSize size);

    bool empty() const { return points.size() < 2; }
    double y(double value) const;
    void draw(Canvas& canvas) const;
};

}  // namespace pelmox
