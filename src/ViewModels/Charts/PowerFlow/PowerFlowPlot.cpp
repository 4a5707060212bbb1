#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/ChartPlotFrame.h"

namespace pelmox {
namespace {

using FlowModel = PowerFlowChartModel;

constexpr double kFlowAreaOpacity = 0.28;
constexpr double kFlowPowerInWidth = 2.6;
constexpr double kFlowLoadWidth = 1.4;
constexpr double kFlowNetWidth = 1.6;
// The widest flat stretch an area's outline keeps (points); a wider one ends the outline.
constexpr double kLongestFlat = 4;

bool isKnownFlowValue(const std::optional<double>& value) { return value && std::isfinite(*value); }

double flowValue(double value) { return value; }
double flowValue(const std::optional<double>& value) { return *value; }

// Points of samples first … last of `values` (all present and finite), thinned, in `points`
// (reused from run to run).
template <typename Value>
void flowPoints(const PowerFlowPlot& plot, const std::vector<Value>& values, std::size_t first, std::size_t last,
                std::vector<CanvasPoint>& points) {
    points.clear();
    for (std::size_t i = first; i <= last; ++i) {
        points.push_back({plot.xs[i], plot.yFor(flowValue(values[i]))});
    }
    ChartRuns::thinToColumns(points, ChartRuns::thinningColumn);
}

// Whether segment i (samples i − 1 to i) is drawn at all: not at a gap break, net known at both
// ends.
bool flowSegmentDrawn(const PowerFlowPlot& plot, const FlowDerived& flow, std::size_t i) {
    return !plot.gapBreaks[i] && std::isfinite(flow.net[i - 1]) && std::isfinite(flow.net[i]);
}

FlowModel::FillState flowSegmentState(const FlowDerived& flow, std::size_t i) {
    return FlowModel::fillState((flow.net[i - 1] + flow.net[i]) / 2);
}

bool flowHasBand(const FlowDerived& flow, std::size_t i) {
    return isKnownFlowValue(flow.powerIn[i - 1]) && isKnownFlowValue(flow.powerIn[i]) && isKnownFlowValue(flow.load[i - 1]) &&
           isKnownFlowValue(flow.load[i]);
}

// `point` appended to an edge, unless the edge already ends there (where the previous segment
// ended): thinning and the raster would only pass over the repeat.
void extendEdge(std::vector<CanvasPoint>& edge, CanvasPoint point) {
    if (edge.empty() || edge.back().x != point.x || edge.back().y != point.y) edge.push_back(point);
}

// Adds segment i, of the state being outlined, to the upper and lower edges of its outline: the
// band or the net line and the zero line. A net line that crosses zero meets it at the crossing.
void addFlowSegmentEdges(const PowerFlowPlot& plot, const FlowDerived& flow, std::size_t i, bool band,
                         std::vector<CanvasPoint>& upper, std::vector<CanvasPoint>& lower) {
    const double x0 = plot.xs[i - 1];
    const double x1 = plot.xs[i];
    const double zero = plot.zeroY();
    if (band) {
        extendEdge(upper, {x0, plot.yFor(*flow.powerIn[i - 1])});
        upper.push_back({x1, plot.yFor(*flow.powerIn[i])});
        extendEdge(lower, {x0, plot.yFor(*flow.load[i - 1])});
        lower.push_back({x1, plot.yFor(*flow.load[i])});
        return;
    }
    const double n0 = flow.net[i - 1];
    const double n1 = flow.net[i];
    extendEdge(upper, {x0, plot.yFor(std::max(n0, 0.0))});
    extendEdge(lower, {x0, plot.yFor(std::min(n0, 0.0))});
    if ((n0 > 0 && n1 < 0) || (n0 < 0 && n1 > 0)) {
        const double crossing = x0 + (x1 - x0) * n0 / (n0 - n1);
        upper.push_back({crossing, zero});
        lower.push_back({crossing, zero});
    }
    upper.push_back({x1, plot.yFor(std::max(n1, 0.0))});
    lower.push_back({x1, plot.yFor(std::min(n1, 0.0))});
}

// Every area of `state` as closed outlines, one per stretch of consecutive areas (cut into
// pieces): along the upper edge and back along the lower one, both thinned to the columns.
// However often the state changes, an outline keeps a few points a column, and no seams show
// between segments.
std::vector<CanvasPath> flowStatePieces(const PowerFlowPlot& plot, const FlowDerived& flow,
                                        FlowModel::FillState state) {
    std::vector<CanvasPath> pieces;
    std::vector<CanvasPoint> upper;
    std::vector<CanvasPoint> lower;
    // Samples flatFirst … flatLast lie flat on the zero line (other states' segments), not yet
    // added. A short flat stays in the outline: only the first and last of its samples in each
    // thinning column, the points thinning can keep of them, go in, so the outline costs its
    // columns rather than its samples. A long one, and one at either end of an outline, would only
    // add edges along the zero line that cancel: it ends the outline instead.
    std::size_t flatFirst = 0;
    std::size_t flatLast = 0;
    bool flat = false;
    const auto flushFlat = [&] {
        if (!flat) return;
        flat = false;
        const double zero = plot.zeroY();
        const auto columnOf = [&](std::size_t k) { return ChartRuns::columnOf(plot.xs[k], ChartRuns::thinningColumn); };
        // Each sample's column once: the previous, this and the next one's.
        double previous = columnOf(flatFirst);
        double column = previous;
        for (std::size_t k = flatFirst; k <= flatLast; ++k) {
            const double next = k < flatLast ? columnOf(k + 1) : column;
            if (k == flatFirst || k == flatLast || previous != column || next != column) {
                extendEdge(upper, {plot.xs[k], zero});
                extendEdge(lower, {plot.xs[k], zero});
            }
            previous = column;
            column = next;
        }
    };
    auto close = [&] {
        flat = false;
        if (!upper.empty()) {
            ChartRuns::thinToColumns(upper, ChartRuns::thinningColumn);
            ChartRuns::thinToColumns(lower, ChartRuns::thinningColumn);
            for (auto& piece : ChartRuns::bandPieces(upper, lower)) pieces.push_back(std::move(piece));
        }
        upper.clear();
        lower.clear();
    };
    std::size_t previousLast = 0;
    for (const auto& area : plot.areas) {
        if (area.first != previousLast + 1) close();
        if (area.state != state) {
            if (!flat) flatFirst = area.first - 1;
            flatLast = area.last;
            flat = true;
        } else {
            if (flat && (upper.empty() || plot.xs[flatLast] - plot.xs[flatFirst] > kLongestFlat)) {
                close();
            } else {
                flushFlat();
            }
            for (std::size_t i = area.first; i <= area.last; ++i) {
                addFlowSegmentEdges(plot, flow, i, area.band, upper, lower);
            }
        }
        previousLast = area.last;
    }
    close();
    return pieces;
}

constexpr FlowModel::FillState kFlowStates[] = {FlowModel::FillState::charge, FlowModel::FillState::hold,
                                                FlowModel::FillState::drain};

void addFlowAreas(PowerFlowPlot& plot, const FlowDerived& flow) {
    for (std::size_t i = 1; i < flow.net.size(); ++i) {
        if (!flowSegmentDrawn(plot, flow, i)) continue;
        const auto state = flowSegmentState(flow, i);
        const bool band = state == FlowModel::FillState::hold && flowHasBand(flow, i);
        auto* previous = plot.areas.empty() ? nullptr : &plot.areas.back();
        if (previous && previous->last + 1 == i && previous->state == state && previous->band == band) {
            previous->last = i;
        } else {
            plot.areas.push_back({state, band, i, i});
        }
    }
    for (const auto state : kFlowStates) {
        auto pieces = flowStatePieces(plot, flow, state);
        if (!pieces.empty()) plot.fills.push_back({state, std::move(pieces)});
    }
}

// One line through `runs` of `values`.
template <typename Value>
PowerFlowPlot::Line flowLine(const PowerFlowPlot& plot, const std::vector<Value>& values,
                             std::vector<ChartRuns::IndexRun> runs, const Color& color, double width,
                             bool smoothed) {
    PowerFlowPlot::Line line{color, width, std::move(runs), {}};
    // At most one element a sample of each run: a line of many short runs (a flapping state)
    // would otherwise regrow it many times.
    std::size_t elements = 0;
    for (const auto& run : line.runs) elements += run.last - run.first + 1;
    line.path.reserve(elements);
    std::vector<CanvasPoint> points;
    for (const auto& run : line.runs) {
        flowPoints(plot, values, run.first, run.last, points);
        ChartRuns::appendRunPath(line.path, points, smoothed);
    }
    return line;
}

void addFlowOutline(PowerFlowPlot& plot, const std::vector<std::optional<double>>& values,
                    const Color& color, double width, bool smoothed) {
    auto runs = ChartRuns::runs(plot.xs.size(), plot.gapBreaks, values);
    if (runs.empty()) return;
    plot.lines.push_back(flowLine(plot, values, std::move(runs), color, width, smoothed));
}

// Consecutive segments of one state make one run, so the colour changes only where the state
// does; runs split by a state change share their end point.
void addFlowNetLine(PowerFlowPlot& plot, const FlowDerived& flow, bool smoothed) {
    const std::size_t count = flow.net.size();
    std::vector<std::pair<FlowModel::FillState, ChartRuns::IndexRun>> runs;
    std::size_t i = 1;
    while (i < count) {
        if (!flowSegmentDrawn(plot, flow, i)) {
            ++i;
            continue;
        }
        const auto state = flowSegmentState(flow, i);
        std::size_t j = i + 1;
        while (j < count && flowSegmentDrawn(plot, flow, j) && flowSegmentState(flow, j) == state) ++j;
        runs.push_back({state, {i - 1, j - 1}});
        i = j;
    }
    for (const auto state : kFlowStates) {
        std::vector<ChartRuns::IndexRun> ofState;
        for (const auto& [runState, run] : runs) {
            if (runState == state) ofState.push_back(run);
        }
        if (ofState.empty()) continue;
        plot.lines.push_back(
            flowLine(plot, flow.net, std::move(ofState), FlowModel::stateColor(state), kFlowNetWidth, smoothed));
    }
}

}  // namespace

double PowerFlowPlot::yFor(double watts) const {
    const double h = size.height;
    return h - h * ((watts + halfRange) / range);
}

PowerFlowPlot PowerFlowPlot::make(const PowerFlowChartModel& model, CanvasSize size) {
    PowerFlowPlot plot;
    plot.size = size;
    if (!model.hasPlot()) return plot;
    const auto& flow = model.derived();
    const auto& settings = model.settings();
    plot.halfRange = flow.halfRange;
    plot.range = model.range();

    plot.xs.reserve(flow.timestamps.size());
    for (const auto& stamp : flow.timestamps) plot.xs.push_back(flow.axis.x(stamp, size.width));
    plot.gapBreaks = ChartRuns::gapBreaks(flow.gapFlags, settings.showIdleTime);
    if (settings.showIdleTime) {
        for (const auto& gap : ChartGapPattern::gapRanges(flow.gapFlags)) {
            const auto start = static_cast<std::size_t>(gap.start);
            const auto end = static_cast<std::size_t>(gap.end);
            if (end >= plot.xs.size()) break;
            plot.hatchedGaps.push_back({plot.xs[start], 0, plot.xs[end] - plot.xs[start], size.height});
        }
    }
    addFlowAreas(plot, flow);
    addFlowOutline(plot, flow.powerIn, ThemeColors::blue(), kFlowPowerInWidth, settings.smoothed);
    addFlowOutline(plot, flow.load, ThemeColors::orange(), kFlowLoadWidth, settings.smoothed);
    addFlowNetLine(plot, flow, settings.smoothed);
    return plot;
}

void PowerFlowPlot::draw(Canvas& canvas) const {
    if (isEmpty()) return;
    // The zero line right over the grid, kept with it.
    ChartPlotFrame::drawBackdrop(canvas, size, size.height, halfRange > 0 ? std::optional(zeroY()) : std::nullopt);
    ChartGapPattern::drawHatches(canvas, hatchedGaps, isDark(canvas.appearance()), 6, 0.5);
    for (const auto& fill : fills) {
        canvas.fillPieces(fill.pieces, PowerFlowChartModel::stateColor(fill.state), kFlowAreaOpacity);
    }
    for (const auto& line : lines) canvas.strokePath(line.path, {line.color, 1, line.width});
    ChartPlotFrame::drawBottomTicks(canvas, size);
}

}  // namespace pelmox
