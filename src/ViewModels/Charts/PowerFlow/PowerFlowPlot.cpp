#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/ChartPlotFrame.h"

namespace pelmox {
namespace {

using Model = PowerFlowChartModel;

constexpr double kAreaOpacity = 0.28;
constexpr double kPowerInWidth = 2.6;
constexpr double kLoadWidth = 1.4;
constexpr double kNetWidth = 1.6;
// Half a point: a device pixel at twice the scale.
constexpr double kThinningColumn = 0.5;

bool isFinite(const std::optional<double>& value) { return value && std::isfinite(*value); }

double valueOf(double value) { return value; }
double valueOf(const std::optional<double>& value) { return *value; }

// Points of samples first … last of `values` (all present and finite), thinned.
template <typename Value>
std::vector<CanvasPoint> seriesPoints(const PowerFlowPlot& plot, const std::vector<Value>& values,
                                      std::size_t first, std::size_t last) {
    std::vector<CanvasPoint> points;
    points.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        points.push_back({plot.xs[i], plot.yFor(valueOf(values[i]))});
    }
    return ChartRuns::thinnedToColumns(std::move(points), kThinningColumn);
}

// Whether segment i (samples i − 1 to i) is drawn at all: not at a gap break, net known at both
// ends.
bool segmentDrawn(const PowerFlowPlot& plot, const FlowDerived& flow, std::size_t i) {
    return !plot.gapBreaks[i] && std::isfinite(flow.net[i - 1]) && std::isfinite(flow.net[i]);
}

Model::FillState segmentState(const FlowDerived& flow, std::size_t i) {
    return Model::fillState((flow.net[i - 1] + flow.net[i]) / 2);
}

bool hasBand(const FlowDerived& flow, std::size_t i) {
    return isFinite(flow.powerIn[i - 1]) && isFinite(flow.powerIn[i]) && isFinite(flow.load[i - 1]) &&
           isFinite(flow.load[i]);
}

CanvasPath areaPath(const PowerFlowPlot& plot, const FlowDerived& flow, const PowerFlowPlot::Area& area) {
    const std::size_t from = area.first - 1;
    CanvasPath path;
    if (area.band) {
        const auto top = seriesPoints(plot, flow.powerIn, from, area.last);
        const auto bottom = seriesPoints(plot, flow.load, from, area.last);
        path.reserve(top.size() + bottom.size() + 1);
        path.moveTo(top.front());
        for (std::size_t k = 1; k < top.size(); ++k) path.lineTo(top[k]);
        for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) path.lineTo(*it);
    } else {
        const auto net = seriesPoints(plot, flow.net, from, area.last);
        path.reserve(net.size() + 3);
        path.moveTo({plot.xs[from], plot.zeroY()});
        for (const auto& point : net) path.lineTo(point);
        path.lineTo({plot.xs[area.last], plot.zeroY()});
    }
    path.close();
    return path;
}

void addAreas(PowerFlowPlot& plot, const FlowDerived& flow) {
    for (std::size_t i = 1; i < flow.net.size(); ++i) {
        if (!segmentDrawn(plot, flow, i)) continue;
        const auto state = segmentState(flow, i);
        const bool band = state == Model::FillState::hold && hasBand(flow, i);
        auto* previous = plot.areas.empty() ? nullptr : &plot.areas.back();
        if (previous && previous->last + 1 == i && previous->state == state && previous->band == band) {
            previous->last = i;
        } else {
            plot.areas.push_back({state, band, i, i, {}});
        }
    }
    for (auto& area : plot.areas) area.path = areaPath(plot, flow, area);
}

void addOutline(PowerFlowPlot& plot, const std::vector<std::optional<double>>& values,
                const Color& color, double width, bool smoothed) {
    for (const auto& run : ChartRuns::runs(plot.xs.size(), plot.gapBreaks, values)) {
        plot.lines.push_back({color, width, run,
                              ChartRuns::runPath(seriesPoints(plot, values, run.first, run.last), smoothed)});
    }
}

// Consecutive segments of one state make one line, so the colour changes only where the state
// does; runs split by a state change share their end point.
void addNetLine(PowerFlowPlot& plot, const FlowDerived& flow, bool smoothed) {
    const std::size_t count = flow.net.size();
    std::size_t i = 1;
    while (i < count) {
        if (!segmentDrawn(plot, flow, i)) {
            ++i;
            continue;
        }
        const auto state = segmentState(flow, i);
        std::size_t j = i + 1;
        while (j < count && segmentDrawn(plot, flow, j) && segmentState(flow, j) == state) ++j;
        plot.lines.push_back({Model::stateColor(state), kNetWidth, {i - 1, j - 1},
                              ChartRuns::runPath(seriesPoints(plot, flow.net, i - 1, j - 1), smoothed)});
        i = j;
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
    addAreas(plot, flow);
    addOutline(plot, flow.powerIn, ThemeColors::blue(), kPowerInWidth, settings.smoothed);
    addOutline(plot, flow.load, ThemeColors::orange(), kLoadWidth, settings.smoothed);
    addNetLine(plot, flow, settings.smoothed);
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
    for (const auto& area : areas) {
        canvas.fillPath(area.path, PowerFlowChartModel::stateColor(area.state), kAreaOpacity);
    }
    for (const auto& line : lines) canvas.strokePath(line.path, {line.color, 1, line.width});
    ChartPlotFrame::drawBottomTicks(canvas, size);
}

}  // namespace pelmox
