#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"

#include <algorithm>
#include <cmath>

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

bool isKnownFlowValue(const std::optional<double>& value) { return value && std::isfinite(*value); }

double flowValue(double value) { return value; }
double flowValue(const std::optional<double>& value) { return *value; }

// Points of samples first … last of `values` (all present and finite), thinned.
template <typename Value>
std::vector<CanvasPoint> flowPoints(const PowerFlowPlot& plot, const std::vector<Value>& values,
                                      std::size_t first, std::size_t last) {
    std::vector<CanvasPoint> points;
    points.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        points.push_back({plot.xs[i], plot.yFor(flowValue(values[i]))});
    }
    return ChartRuns::thinnedToColumns(std::move(points), ChartRuns::thinningColumn);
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

CanvasPath flowAreaPath(const PowerFlowPlot& plot, const FlowDerived& flow, const PowerFlowPlot::Area& area) {
    const std::size_t from = area.first - 1;
    CanvasPath path;
    if (area.band) {
        const auto top = flowPoints(plot, flow.powerIn, from, area.last);
        const auto bottom = flowPoints(plot, flow.load, from, area.last);
        path.reserve(top.size() + bottom.size() + 1);
        path.moveTo(top.front());
        for (std::size_t k = 1; k < top.size(); ++k) path.lineTo(top[k]);
        for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) path.lineTo(*it);
    } else {
        const auto net = flowPoints(plot, flow.net, from, area.last);
        path.reserve(net.size() + 3);
        path.moveTo({plot.xs[from], plot.zeroY()});
        for (const auto& point : net) path.lineTo(point);
        path.lineTo({plot.xs[area.last], plot.zeroY()});
    }
    path.close();
    return path;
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
        PowerFlowPlot::Fill fill{state, {}};
        for (const auto& area : plot.areas) {
            if (area.state == state) fill.path.addPath(flowAreaPath(plot, flow, area));
        }
        if (!fill.path.empty()) plot.fills.push_back(std::move(fill));
    }
}

// One line through `runs` of `values`.
template <typename Value>
PowerFlowPlot::Line flowLine(const PowerFlowPlot& plot, const std::vector<Value>& values,
                             std::vector<ChartRuns::IndexRun> runs, const Color& color, double width,
                             bool smoothed) {
    PowerFlowPlot::Line line{color, width, std::move(runs), {}};
    for (const auto& run : line.runs) {
        line.path.addPath(ChartRuns::runPath(flowPoints(plot, values, run.first, run.last), smoothed));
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
    ChartPlotFrame::drawBackdrop(canvas, size, size.height);
    if (halfRange > 0) {
        const double y = zeroY();
        canvas.strokeLine({0, y}, {size.width, y}, {SystemColors::secondary(), 0.25, 0.5});
    }
    const bool dark = isDark(canvas.appearance());
    for (const auto& rect : hatchedGaps) ChartGapPattern::drawHatch(canvas, rect, dark, 6, 0.5);
    for (const auto& fill : fills) {
        canvas.fillPath(fill.path, PowerFlowChartModel::stateColor(fill.state), kFlowAreaOpacity);
    }
    for (const auto& line : lines) canvas.strokePath(line.path, {line.color, 1, line.width});
    ChartPlotFrame::drawBottomTicks(canvas, size);
}

}  // namespace pelmox
