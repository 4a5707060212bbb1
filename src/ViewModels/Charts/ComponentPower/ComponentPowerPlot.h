#pragma once

#include <string>
#include <vector>

#include "ViewModels/Charts/ChartRuns.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The component power chart's plot for one canvas size: background and grid, hatched idle gaps
// while idle time is shown, the chartable series as stacked translucent bands or as outlines,
// and the bottom ticks. Computed afresh for every paint from the model's memoised series; draws
// no text. The plot's series lie within the plot height, the canvas height less
// plotBottomInset. Runs denser than the pixel grid are thinned to the extremes of each
// half-point column before their paths are built (ChartRuns::thinnedToColumns).
struct ComponentPowerPlot {
    // One chartable series as drawn: its runs of sample indices and one path per run, in
    // painting order.
    struct Shape {
        std::string id;
        Color color;
        std::vector<ChartRuns::IndexRun> runs;
        std::vector<CanvasPath> paths;
        // Stacked: per run, the band in pieces for its fill (ChartRuns::bandPieces).
        std::vector<std::vector<CanvasPath>> fills;
    };

    CanvasSize size;
    double plotHeight = 1;
    double range = 1;
    bool stacked = false;
    std::vector<double> xs;              // one per sample
    std::vector<bool> gapBreaks;         // one per sample
    std::vector<CanvasRect> hatchedGaps;  // only while idle time is shown
    // Bands lowest first (stacked) or outlines from the last chartable series to the first: the
    // first chartable series is painted last, on top.
    std::vector<Shape> shapes;

    // Nothing to draw with fewer than two samples.
    static ComponentPowerPlot make(const ComponentPowerChartModel& model, CanvasSize size);

    bool isEmpty() const { return xs.empty(); }
    // 0 W on the plot's bottom edge, the scale's top on the canvas's top edge; a value below 0
    // or not a number lies on the bottom edge.
    double yFor(double watts) const;
    // Paints in order: backdrop, hatches, bands or outlines, bottom ticks.
    void draw(Canvas& canvas) const;
};

}  // namespace pelmox
