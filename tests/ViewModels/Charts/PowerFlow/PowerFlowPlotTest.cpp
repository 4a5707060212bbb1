#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Support/PowerFlowSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

using test::flowModelOf;
using test::flowSample;
using test::flowSamples;
using PlotState = PowerFlowChartModel::FillState;
using FlowRun = ChartRuns::IndexRun;

constexpr CanvasSize kFlowPlotSize{300, 200};  // scale ±20 W: 5 points a watt, 0 W at y 100

struct FlowAreaShape {
    PlotState state;
    bool band;
    std::size_t first;
    std::size_t last;
    bool operator==(const FlowAreaShape&) const = default;
};

std::vector<FlowAreaShape> flowShapesOf(const PowerFlowPlot& plot) {
    std::vector<FlowAreaShape> shapes;
    for (const auto& area : plot.areas) shapes.push_back({area.state, area.band, area.first, area.last});
    return shapes;
}

// Every point of the fills' outlines, in order.
std::vector<CanvasPoint> fillPointsOf(const PowerFlowPlot& plot) {
    std::vector<CanvasPoint> points;
    for (const auto& fill : plot.fills) {
        for (const auto& piece : fill.pieces) {
            for (const auto& element : piece.elements()) {
                if (element.verb != CanvasPath::Verb::close) points.push_back(element.to);
            }
        }
    }
    return points;
}

bool hasPoint(const std::vector<CanvasPoint>& points, CanvasPoint wanted) {
    return std::any_of(points.begin(), points.end(), [&](CanvasPoint point) {
        return std::abs(point.x - wanted.x) < 1e-9 && std::abs(point.y - wanted.y) < 1e-9;
    });
}

// The lines of one colour, by the samples they run through.
std::vector<FlowRun> flowLinesIn(const PowerFlowPlot& plot, const Color& color) {
    std::vector<FlowRun> runs;
    for (const auto& line : plot.lines) {
        if (line.color == color) runs.insert(runs.end(), line.runs.begin(), line.runs.end());
    }
    return runs;
}

TEST(PowerFlowPlotTest, TwoSamplesMakeOneSegmentOfEach) {
    const auto plot = PowerFlowPlot::make(flowModelOf({flowSample(0, 10, 16), flowSample(60, 10, 16)}, {true, false}), kFlowPlotSize);
    EXPECT_EQ(plot.yFor(0), 100);
    EXPECT_EQ(plot.yFor(20), 0);
    EXPECT_EQ(plot.yFor(-20), 200);
    EXPECT_EQ(plot.yFor(30), -50) << "no clamping";
    EXPECT_EQ(flowShapesOf(plot), (std::vector<FlowAreaShape>{{PlotState::charge, false, 1, 1}}));
    // Net 10 W over zero: the quadrilateral down to the zero line.
    // One piece: a band this short is not cut.
    ASSERT_EQ(plot.fills.size(), 1u);
    EXPECT_EQ(plot.fills[0].state, PlotState::charge);
    ASSERT_EQ(plot.fills[0].pieces.size(), 1u);
    const auto& path = plot.fills[0].pieces[0].elements();
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0].to, (CanvasPoint{0, 100}));
    EXPECT_EQ(path[1].to, (CanvasPoint{0, 50}));
    EXPECT_EQ(path[2].to, (CanvasPoint{300, 50}));
    EXPECT_EQ(path[3].to, (CanvasPoint{300, 100}));
    EXPECT_EQ(path[4].verb, CanvasPath::Verb::close);
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::blue()), (std::vector<FlowRun>{{0, 1}}));
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::orange()), (std::vector<FlowRun>{{0, 1}}));
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::green()), (std::vector<FlowRun>{{0, 1}}));

    RecordingCanvas canvas(Appearance::dark);
    plot.draw(canvas);
    const auto fills = canvas.all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(fills.size(), 1u + 1u);  // the background, then the net area
    EXPECT_EQ(fills[1].color, ThemeColors::green());
    EXPECT_EQ(fills[1].opacity, 0.28);
    const auto strokes = canvas.all<RecordingCanvas::StrokedPath>();
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].style, (StrokeStyle{ThemeColors::blue(), 1, 2.6}));
    EXPECT_EQ(strokes[1].style, (StrokeStyle{ThemeColors::orange(), 1, 1.4}));
    EXPECT_EQ(strokes[2].style, (StrokeStyle{ThemeColors::green(), 1, 1.6}));
    // Three horizontal and five vertical grid lines, the zero line, five ticks.
    const auto lines = canvas.all<RecordingCanvas::Line>();
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[8].style, (StrokeStyle{SystemColors::secondary(), 0.25, 0.5}));
    EXPECT_EQ(lines[8].from, (CanvasPoint{0, 100}));

    RecordingCanvas empty;
    PowerFlowPlot::make(flowModelOf(flowSamples({5})), kFlowPlotSize).draw(empty);
    EXPECT_TRUE(empty.operations.empty());
}

TEST(PowerFlowPlotTest, SegmentsTakeTheStateOfTheirMidpoint) {
    struct Case {
        const char* name;
        std::vector<double> net;
        std::vector<PlotState> states;  // per segment
    };
    const Case cases[] = {
        {"exactly +2 charges", {2, 2}, {PlotState::charge}},
        {"exactly -2 drains", {-2, -2}, {PlotState::drain}},
        {"1.9 holds", {1.9, 1.9}, {PlotState::hold}},
        {"the midpoint, not the ends", {-1, 5, -9}, {PlotState::charge, PlotState::drain}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plot = PowerFlowPlot::make(flowModelOf(flowSamples(c.net)), kFlowPlotSize);
        std::vector<PlotState> states;
        for (const auto& area : plot.areas) {
            for (std::size_t i = area.first; i <= area.last; ++i) states.push_back(area.state);
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST(PowerFlowPlotTest, NetCrossingZeroMeetsTheZeroLineWhereItCrosses) {
    // -2 W to 8 W (midpoint 3 W, charging): zero at a fifth of the way, x 60.
    const auto plot = PowerFlowPlot::make(flowModelOf(flowSamples({-2, 8})), kFlowPlotSize);
    const auto points = fillPointsOf(plot);
    EXPECT_TRUE(hasPoint(points, {60, 100})) << "the crossing";
    EXPECT_TRUE(hasPoint(points, {0, 110}));
    EXPECT_TRUE(hasPoint(points, {300, 60}));
    for (const auto& point : points) EXPECT_TRUE(point.y >= 60 && point.y <= 110) << point.x << ", " << point.y;
}

TEST(PowerFlowPlotTest, RunsOfOneStateShareTheirEnds) {
    // Segment midpoints 5, 2.5, 0, 0, 3, -1.5, -9: charge, charge, hold, hold, charge, hold, drain.
    const auto plot = PowerFlowPlot::make(flowModelOf(flowSamples({5, 5, 0, 0, 0, 6, -9, -9})), kFlowPlotSize);
    EXPECT_EQ(flowShapesOf(plot), (std::vector<FlowAreaShape>{{PlotState::charge, false, 1, 2},
                                                      {PlotState::hold, false, 3, 4},
                                                      {PlotState::charge, false, 5, 5},
                                                      {PlotState::hold, false, 6, 6},
                                                      {PlotState::drain, false, 7, 7}}));
    // One fill per state and one stroke per line colour, however many runs.
    std::vector<PlotState> filled;
    for (const auto& fill : plot.fills) {
        if (filled.empty() || filled.back() != fill.state) filled.push_back(fill.state);
    }
    EXPECT_EQ(filled, (std::vector<PlotState>{PlotState::charge, PlotState::hold, PlotState::drain}));
    EXPECT_EQ(plot.lines.size(), 4u);  // the load, then the net line in three colours
    std::vector<std::pair<FlowRun, Color>> net;
    for (const auto& line : plot.lines) {
        if (line.width != 1.6) continue;
        for (const auto& run : line.runs) net.push_back({run, line.color});
    }
    std::sort(net.begin(), net.end(), [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    const std::vector<std::pair<FlowRun, Color>> expected{{{0, 2}, ThemeColors::green()},
                                                      {{2, 4}, ThemeColors::beige()},
                                                      {{4, 5}, ThemeColors::green()},
                                                      {{5, 6}, ThemeColors::beige()},
                                                      {{6, 7}, ThemeColors::red()}};
    EXPECT_EQ(net, expected);
}

TEST(PowerFlowPlotTest, HoldingFillsTheBandOnlyWithBothEdgesKnown) {
    std::vector<PowerSample> samples{flowSample(0, 0.5, 15), flowSample(60, 0.5, 15), flowSample(120, 0.5, 15),
                                     flowSample(180, 0.5), flowSample(240, 0.5, 15)};
    const auto plot = PowerFlowPlot::make(flowModelOf(samples), kFlowPlotSize);
    // Segments 3 and 4 touch the sample without power in: between net and zero.
    EXPECT_EQ(flowShapesOf(plot), (std::vector<FlowAreaShape>{{PlotState::hold, true, 1, 2}, {PlotState::hold, false, 3, 4}}));
    // The band runs along power in (15 W: y 25) and back along the load (-14.5 W: y 172.5).
    // One outline, in pieces: the band's corners, then the net line (0.5 W) over the zero line.
    for (const auto& fill : plot.fills) EXPECT_EQ(fill.state, PlotState::hold);
    const auto points = fillPointsOf(plot);
    for (const CanvasPoint corner : {CanvasPoint{0, 25}, CanvasPoint{150, 25}, CanvasPoint{150, 172.5},
                                     CanvasPoint{0, 172.5}, CanvasPoint{300, plot.yFor(0.5)}, CanvasPoint{300, 100}}) {
        EXPECT_TRUE(hasPoint(points, corner)) << corner.x << ", " << corner.y;
    }
    // The power-in line breaks at the missing reading and a lone reading draws nothing.
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::blue()), (std::vector<FlowRun>{{0, 2}}));
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::orange()), (std::vector<FlowRun>{{0, 4}}));
}

TEST(PowerFlowPlotTest, IdleGapIsHatchedAndBreaksEveryLineWhileShown) {
    // A gap between samples 3 and 4 of eight, all draining.
    std::vector<PowerSample> samples;
    for (int i = 0; i < 8; ++i) samples.push_back(flowSample(60.0 * i + (i >= 4 ? 7200 : 0), -8, std::nullopt, i == 4));

    const auto shown = PowerFlowPlot::make(flowModelOf(samples, {true, true}), kFlowPlotSize);
    ASSERT_EQ(shown.hatchedGaps.size(), 1u);
    EXPECT_EQ(shown.hatchedGaps[0], (CanvasRect{shown.xs[3], 0, shown.xs[4] - shown.xs[3], 200}));
    // Samples 3 and 4 break: sample 3 belongs to no line, segments 3 and 4 are not drawn.
    EXPECT_EQ(flowShapesOf(shown), (std::vector<FlowAreaShape>{{PlotState::drain, false, 1, 2}, {PlotState::drain, false, 5, 7}}));
    EXPECT_EQ(flowLinesIn(shown, ThemeColors::orange()), (std::vector<FlowRun>{{0, 2}, {4, 7}}));
    EXPECT_EQ(flowLinesIn(shown, ThemeColors::red()), (std::vector<FlowRun>{{0, 2}, {4, 7}}));

    const auto hidden = PowerFlowPlot::make(flowModelOf(samples, {false, true}), kFlowPlotSize);
    EXPECT_TRUE(hidden.hatchedGaps.empty());
    EXPECT_EQ(flowShapesOf(hidden), (std::vector<FlowAreaShape>{{PlotState::drain, false, 1, 7}}));
    EXPECT_EQ(flowLinesIn(hidden, ThemeColors::red()), (std::vector<FlowRun>{{0, 7}}));
}

TEST(PowerFlowPlotTest, ReadingsThatAreNotNumbersAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto plot = PowerFlowPlot::make(flowModelOf(flowSamples({-5, -5, nan, -5, -5, -5})), kFlowPlotSize);
    EXPECT_EQ(flowShapesOf(plot), (std::vector<FlowAreaShape>{{PlotState::drain, false, 1, 1}, {PlotState::drain, false, 4, 5}}));
    EXPECT_EQ(flowLinesIn(plot, ThemeColors::red()), (std::vector<FlowRun>{{0, 1}, {3, 5}}));
    for (const auto& point : fillPointsOf(plot)) EXPECT_TRUE(std::isfinite(point.y));
}

TEST(PowerFlowPlotTest, DenseWindowsFillAFewPaths) {
    // Four thousand samples draining around 10 W: one area, one line per series, thinned.
    std::vector<double> net;
    for (int i = 0; i < 4000; ++i) net.push_back(-10 - (i % 7) - (i == 2499 ? 12 : 0));
    const auto plot = PowerFlowPlot::make(flowModelOf(flowSamples(net)), kFlowPlotSize);
    const auto points = fillPointsOf(plot);
    EXPECT_LE(points.size(), 2 * 4u * 600 + 4 * 38);
    double lowest = 0;
    for (const auto& point : points) lowest = std::max(lowest, point.y);
    EXPECT_DOUBLE_EQ(lowest, plot.yFor(-22)) << "the peak survives the thinning";
    // Cut into pieces as the component chart's bands, on seams of whole device pixels.
    ASSERT_EQ(plot.fills.size(), 1u);
    EXPECT_GT(plot.fills[0].pieces.size(), 10u);
    for (std::size_t i = 1; i < plot.fills[0].pieces.size(); ++i) {
        EXPECT_EQ(std::fmod(plot.fills[0].pieces[i].elements().front().to.x, ChartRuns::bandSeamStep), 0) << i;
    }
}

}  // namespace
}  // namespace pelmox
