#pragma once

#include <vector>

#include "ViewModels/Charts/ChartRuns.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// The power flow chart's plot for one canvas size: background and grid, the zero line, hatched
// idle gaps while idle time is shown, the net area coloured by state, the power-in (blue) and
// load (orange) outlines, the net line coloured by state, and the bottom ticks. Built from the
// model's memoised series, its settings and the size alone, so the chart keeps it between paints
// (ChartPlotMemo); draws no text.
//
// A segment (from sample i − 1 to i) takes the state of its net midpoint. Its area lies between
// the net line and the zero line, or, while holding with power in and load both known at its
// ends, between the power-in and the load lines. The areas of one state are filled as one
// outline per stretch without a break (flat on the zero line under the other states'
// segments, where those span at most a few points; a longer flat ends the outline), cut into
// pieces as the component chart's bands are (ChartRuns::bandPieces), and
// the runs of one line are stroked as one path: however often the net power crosses the hold
// band, a paint strokes at most five paths and fills at most three sets of pieces, with no seams
// between segments. Lines and outlines are thinned
// to the extremes of each half-point column (ChartRuns::thinnedToColumns).
struct PowerFlowPlot {
    using FillState = PowerFlowChartModel::FillState;

    // A run of segments first … last (segment i ends at sample i) of one state and form.
    struct Area {
        FillState state = FillState::hold;
        bool band = false;  // between power in and load, else between net and zero
        std::size_t first = 1;
        std::size_t last = 1;
        bool operator==(const Area&) const = default;
    };
    // The outlines of one state's areas in pieces (ChartRuns::bandPieces), filled in its colour.
    struct Fill {
        FillState state = FillState::hold;
        std::vector<CanvasPath> pieces;
    };
    // The runs of one line, each through samples first … last, stroked as one path.
    struct Line {
        Color color;
        double width = 1;
        std::vector<ChartRuns::IndexRun> runs;
        CanvasPath path;
    };

    CanvasSize size;
    double halfRange = 20;
    double range = 40;
    std::vector<double> xs;         // one per sample
    std::vector<bool> gapBreaks;    // one per sample
    std::vector<CanvasRect> hatchedGaps;  // only while idle time is shown
    std::vector<Area> areas;  // in sample order
    std::vector<Fill> fills;  // charge, then hold, then drain; only states with areas
    // In painting order: power in, load, then the net line in each state's colour (charge,
    // hold, drain); only those with runs.
    std::vector<Line> lines;

    static constexpr bool keptBetweenPaints = true;

    // Nothing to draw with fewer than two samples.
    static PowerFlowPlot make(const PowerFlowChartModel& model, CanvasSize size);

    bool isEmpty() const { return xs.empty(); }
    // h − h × (watts + halfRange) / range: 0 W at half the height, no clamping.
    double yFor(double watts) const;
    double zeroY() const { return yFor(0); }
    // Paints in order: backdrop, zero line, hatches, fills, lines, bottom ticks.
    void draw(Canvas& canvas) const;
};

}  // namespace pelmox
