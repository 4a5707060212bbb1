/*
 * Works out the chart's geometry for one canvas size in make and paints it in draw, which does no
 * scaling of its own. make first fixes the plot height and the range, since yFor depends on both,
 * then the x positions and gap breaks, and finally hands the chartable series to addBands or
 * addOutlines. Both append to shapes in painting order, so draw can simply go through the list. A
 * model without a plot leaves xs empty, and draw then paints nothing.
 */
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"

#include <algorithm>
#include <cmath>

#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/ChartPlotFrame.h"

namespace pelmox {
namespace {

constexpr double kBandOpacity = 0.55;
constexpr double kBandLineWidth = 0.6;
constexpr double kOutlineWidth = 1.6;

// Used for stacking, where one NaN would otherwise spread through the running sum into the bands
// above it.
double finiteOrZero(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? *value : 0;
}

// The run's last index is inclusive, hence the + 1. Each index in the run must hold a value,
// because it is dereferenced unchecked; addOutlines ensures this by computing the runs from the
// same series.
std::vector<CanvasPoint> outlinePoints(const ComponentPowerPlot& plot,
                                       const ComponentSeries& series, ChartRuns::IndexRun run) {
    std::vector<CanvasPoint> points;
    points.reserve(run.last - run.first + 1);
    for (std::size_t i = run.first; i <= run.last; ++i) {
        points.push_back({plot.xs[i], plot.yFor(*series.values[i])});
    }
    return points;
}

void addOutlines(ComponentPowerPlot& plot, const std::vector<const ComponentSeries*>& chartable,
                 bool smoothed) {
    for (auto it = chartable.rbegin(); it != chartable.rend(); ++it) {
        const ComponentSeries& series = **it;
        ComponentPowerPlot::Shape shape{series.id, series.color, {}, {}, {}};
        // Passing the values lets a missing reading end a run, so an outline is interrupted there.
        // addBands leaves them out and fills in 0 instead.
        shape.runs = ChartRuns::runs(plot.xs.size(), plot.gapBreaks, series.values);
        for (const auto& run : shape.runs) {
            shape.paths.push_back(ChartRuns::runPath(
                ChartRuns::thinnedToColumns(outlinePoints(plot, series, run), ChartRuns::thinningColumn), smoothed));
        }
        plot.shapes.push_back(std::move(shape));
    }
}

// Maps one cumulative edge over a run to canvas points. The edge needs an entry for each sample,
// as it is indexed like xs.
std::vector<CanvasPoint> edgePoints(const ComponentPowerPlot& plot, const std::vector<double>& edge,
                                    ChartRuns::IndexRun run) {
    std::vector<CanvasPoint> points;
    points.reserve(run.last - run.first + 1);
    for (std::size_t j = run.first; j <= run.last; ++j) points.push_back({plot.xs[j], plot.yFor(edge[j])});
    return ChartRuns::thinnedToColumns(std::move(points), ChartRuns::thinningColumn);
}

// One outline per run, along the upper edge and back along the lower one (both thinned), and
// the same band in pieces for its fill.
void addBandRun(ComponentPowerPlot::Shape& shape, const std::vector<CanvasPoint>& bottom,
                const std::vector<CanvasPoint>& top) {
    CanvasPath path;
    // The two extra elements are the opening move and the closing line.
    path.reserve(top.size() + bottom.size() + 2);
    path.moveTo(bottom.front());
    for (const auto& point : top) path.lineTo(point);
    // The lower edge is walked backwards, so the outline continues from the right end of the upper
    // edge instead of crossing the band.
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) path.lineTo(*it);
    path.lineTo(bottom.front());
    shape.paths.push_back(std::move(path));
    shape.fills.push_back(ChartRuns::bandPieces(top, bottom));
}

// Missing values count as 0 and do not break a band; only gap breaks do.
void addBands(ComponentPowerPlot& plot, const std::vector<const ComponentSeries*>& chartable) {
    const std::size_t count = plot.xs.size();
    const auto runs = ChartRuns::runs(count, plot.gapBreaks);
    // The first band rests on 0 W, the bottom edge of the plot.
    std::vector<double> lower(count, 0.0);
    std::vector<double> upper(count, 0.0);
    // A band's thinned upper edges are the next one's lower edges, made once.
    std::vector<std::vector<CanvasPoint>> bottoms;
    // Sized in advance because the loop below assigns by run index, and because it trades places
    // with bottoms after each series.
    std::vector<std::vector<CanvasPoint>> tops(runs.size());
    bottoms.reserve(runs.size());
    for (const auto& run : runs) bottoms.push_back(edgePoints(plot, lower, run));
    for (auto it = chartable.rbegin(); it != chartable.rend(); ++it) {
        const ComponentSeries& series = **it;
        for (std::size_t i = 0; i < count; ++i) {
            // Each band stands on the sum of those before it: with 2 W and then 3 W at a sample,
            // the first spans 0 to 2 and the second 2 to 5. A series with fewer values than there
            // are samples adds 0 for the rest.
            upper[i] = lower[i] + (i < series.values.size() ? finiteOrZero(series.values[i]) : 0);
        }
        ComponentPowerPlot::Shape shape{series.id, series.color, runs, {}, {}};
        for (std::size_t r = 0; r < runs.size(); ++r) {
            tops[r] = edgePoints(plot, upper, runs[r]);
            addBandRun(shape, bottoms[r], tops[r]);
        }
        plot.shapes.push_back(std::move(shape));
        // The sum just built becomes the next band's floor. What lands in upper and tops is stale,
        // but the next pass overwrites it completely before reading it.
        std::swap(lower, upper);
        std::swap(bottoms, tops);
    }
}

}  // namespace

// The y axis points down, so larger values give smaller results: with a plot height of 100 and a
// range of 4, 1 W lies at 75 and 4 W at 0. The comparison is false for NaN, which is how NaN
// becomes 0.
double ComponentPowerPlot::yFor(double watts) const {
    const double value = watts > 0 ? watts : 0;
    return plotHeight - plotHeight * value / range;
}

ComponentPowerPlot ComponentPowerPlot::make(const ComponentPowerChartModel& model, CanvasSize size) {
    ComponentPowerPlot plot;
    plot.size = size;
    if (!model.hasPlot()) return plot;
    const auto& derived = model.derived();
    const auto& settings = model.settings();
    // A canvas no taller than the inset still gets a height of 1, so the plot height stays
    // positive.
    plot.plotHeight = std::max(size.height - ComponentPowerChartModel::plotBottomInset, 1.0);
    plot.range = model.range();
    plot.stacked = settings.stacked;

    plot.xs.reserve(derived.timestamps.size());
    for (const auto& stamp : derived.timestamps) plot.xs.push_back(derived.axis.x(stamp, size.width));
    plot.gapBreaks = ChartRuns::gapBreaks(derived.gapFlags, settings.showIdleTime);
    if (settings.showIdleTime) {
        for (const auto& gap : ChartGapPattern::gapRanges(derived.gapFlags)) {
            const auto start = static_cast<std::size_t>(gap.start);
            const auto end = static_cast<std::size_t>(gap.end);
            // Keeps the lookup of the gap's end within xs. The loop stops here, so ranges after
            // this one are dropped as well.
            if (end >= plot.xs.size()) break;
            // The hatch covers the full canvas height, including the inset below the plot.
            plot.hatchedGaps.push_back({plot.xs[start], 0, plot.xs[end] - plot.xs[start], size.height});
        }
    }

    const auto chartable = model.chartableSeries(derived.series);
    if (settings.stacked) {
        addBands(plot, chartable);
    } else {
        addOutlines(plot, chartable, settings.smoothed);
    }
    return plot;
}

void ComponentPowerPlot::draw(Canvas& canvas) const {
    if (isEmpty()) return;
    ChartPlotFrame::drawBackdrop(canvas, size, plotHeight);
    ChartGapPattern::drawHatches(canvas, hatchedGaps, isDark(canvas.appearance()), 6, 0.5);
    // The runs of one series lie side by side: one fill and one stroke for all of them.
    for (const auto& shape : shapes) {
        CanvasPath stroke;
        for (const auto& path : shape.paths) stroke.addPath(path);
        // The fill comes before the stroke, so the band's thin outline lies on top of its
        // translucent area. Outlines have no fills and get the wider stroke.
        if (stacked) {
            std::vector<CanvasPath> pieces;
            for (const auto& fill : shape.fills) pieces.insert(pieces.end(), fill.begin(), fill.end());
            canvas.fillPieces(pieces, shape.color, kBandOpacity);
        }
        canvas.strokePath(stroke, {shape.color, 1, stacked ? kBandLineWidth : kOutlineWidth});
    }
    ChartPlotFrame::drawBottomTicks(canvas, size);
}

}  // namespace pelmox
