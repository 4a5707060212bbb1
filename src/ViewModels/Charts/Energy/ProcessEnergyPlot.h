#pragma once

#include <vector>

#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// The energy chart's plot for one size: background, grid, hatched idle gaps (only while idle
// time is shown), up to four smoothed series as a line over a faint area, and the bottom ticks.
// Making it does the expensive part (splitting, smoothing, mapping, curves), so a widget keeps
// it while its model and size stay and repaints a hover by drawing the hover line over it.
// Draws no text.
struct ProcessEnergyPlot {
    struct Curve {
        CanvasPath line;  // through the smoothed, mapped points
        CanvasPath area;  // the line closed along the bottom edge
    };
    struct Series {
        Color color;
        std::vector<Curve> curves;  // one per drawn segment
    };

    CanvasSize size;
    std::vector<double> gridYs;      // one per value tick
    std::vector<CanvasRect> gaps;    // hatched; empty unless idle time is shown
    std::vector<Series> series;      // in the order of the derived names

    static ProcessEnergyPlot make(const ProcessEnergyChartModel& model, CanvasSize size);

    // Everything but the hover line.
    void draw(Canvas& canvas) const;
    // The dashed vertical line at `x` of a plot `height` high.
    static void drawHoverLine(Canvas& canvas, double x, double height);
    // The placeholder's plot: background and one line per fixed tick.
    static void drawPlaceholder(Canvas& canvas, CanvasSize size);
};

}  // namespace pelmox
